#pragma once

#include "TestSupport.h"

#include <QString>
#include <QTemporaryDir>

// A real, small file system (a tmpfs of a few KiB) mounted on a temporary folder, for tests of what the
// program does when the disk fills up. Mounting needs root. A test that is not root runs itself once
// more under `unshare -rm`, in a user and mount namespace of its own where it may mount, and reports
// that run's result; the mount then never shows outside that run. The file system is unmounted, and
// the folder removed, when the object goes.
class SmallFileSystem {
public:
    enum class Outcome {
        Mounted,           // mounted here: the test goes on
        RanInOwnNamespace, // the test ran under unshare; Passed() and Output() tell how it went
        Unavailable,       // neither is possible here; Output() says why
    };

    // Mounts on `folder` (created when missing), or on a temporary folder of its own when it is empty.
    explicit SmallFileSystem(QString folder = QString(), qint64 sizeBytes = 64 * 1024);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    Outcome Mount();
    QString Path() const { return folder; }

    // Fills the file system with a file of its own until only `freeBytes` are left; false when the
    // file system does not end up with exactly that much free.
    bool FillLeaving(qint64 freeBytes);
    qint64 FreeBytes() const;

    bool Passed() const { return passed; }
    bool Skipped() const { return skipped; }
    QString Output() const { return output; }

private:
    Outcome runInOwnNamespace();

    QTemporaryDir ownFolder;
    QString folder;
    qint64 sizeBytes;
    bool mounted = false;
    bool passed = false;
    bool skipped = false;
    QString output;
};

// Starts a test body on a small file system: mounts it, or hands the test to its run in a namespace of
// its own and ends here with that run's result, or skips with the reason when neither can be had (under
// CI it fails then: the full-disk guarantees must not go unchecked).
#define ON_SMALL_FILE_SYSTEM(fs)                                                                             \
    switch ((fs).Mount()) {                                                                                  \
    case SmallFileSystem::Outcome::Mounted:                                                                  \
        break;                                                                                               \
    case SmallFileSystem::Outcome::RanInOwnNamespace:                                                        \
        if ((fs).Skipped())                                                                                  \
            SKIP_WITHOUT_FACILITY() << (fs).Output().toStdString();                                          \
        ASSERT_TRUE((fs).Passed()) << (fs).Output().toStdString();                                           \
        return;                                                                                              \
    case SmallFileSystem::Outcome::Unavailable:                                                              \
        SKIP_WITHOUT_FACILITY() << (fs).Output().toStdString();                                              \
    }
