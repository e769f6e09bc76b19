// Setting a file aside: a rename beside the file the path leads to, which never takes another file's name.
#include "RegularFile.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
void WriteAll(const QString &path, const QByteArray &content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}
} // namespace

TEST(SetFileAside, RenamesTheFileThePathLeadsToAndNeverOverAnother) {
    const struct {
        const char *name;
        QStringList taken; // names already there beside the file
        bool throughLink;  // the path is a symbolic link into another folder
        QString expected;  // the file's new name
    } cases[] = {
        {"a free name", {}, false, "Events-until.txt"},
        {"the name taken", {"Events-until.txt"}, false, "Events-until-2.txt"},
        {"that one taken too", {"Events-until.txt", "Events-until-2.txt"}, false, "Events-until-3.txt"},
        {"through a link", {}, true, "Events-until.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString real = dir.filePath("real");
        ASSERT_TRUE(QDir().mkpath(real));
        const QString file = real + "/Events.txt";
        WriteAll(file, "the whole record\r\n");
        for (const QString &name : c.taken)
            WriteAll(real + "/" + name, "somebody's own " + name.toUtf8());
        QString path = file;
        if (c.throughLink) {
            path = dir.filePath("Events.txt");
            ASSERT_TRUE(QFile::link(file, path));
        }

        const QString aside = SetFileAside(path, "Events-until.txt");

        EXPECT_EQ(aside, real + "/" + c.expected);
        EXPECT_EQ(ReadAll(aside), "the whole record\r\n");
        EXPECT_FALSE(QFileInfo::exists(file));
        for (const QString &name : c.taken)
            EXPECT_EQ(ReadAll(real + "/" + name), "somebody's own " + name.toUtf8());
        // A link stays a link: the next save through it makes the file anew where it leads.
        EXPECT_EQ(QFileInfo(path).isSymLink(), c.throughLink);
    }
}

TEST(SetFileAside, WhatCannotBeSetAsideIsRefusedAndLeftAsItIs) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("Events.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_THROW(SetFileAside(fifo, "aside.txt"), EFCreateError);
    EXPECT_TRUE(QFileInfo(fifo).exists());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("aside.txt")));
    EXPECT_THROW(SetFileAside(dir.filePath("missing.txt"), "aside.txt"), EFCreateError);
}
