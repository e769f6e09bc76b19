// The zip container of a workbook and the relationships between its parts.
#include "XlsxPackage.h"

#include "Excerpt.h"
#include "FileWriter.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <zip.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Turns a libzip error code into its message; the text is copied into a QString before
// zip_error_fini releases the error's own copy.
QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Owns the open archive for the rest of ReadPackage and discards it on every way out, thrown
// exceptions included, so nothing is ever written back to the workbook being read.
struct ZipArchive {
    zip_t *archive = nullptr;
    ~ZipArchive() {
        if (archive)
            zip_discard(archive);
    }
};
} // namespace

namespace Xlsx {

// Opens the file once, checks its size on that descriptor, then hands the same descriptor to
// libzip and unpacks each entry into memory, refusing the workbook at the first limit it passes or
// entry it cannot read.
QList<Part> ReadPackage(const QString &path) {
    const QString shown = QDir::toNativeSeparators(path);
    const FileToRead file = OpenRegularFileToRead(path);
    if (file.missing)
        throw ESpreadsheetError(QStringLiteral("The workbook \"%1\" does not exist").arg(shown));
    if (file.fd < 0)
        throw ESpreadsheetError(
            QStringLiteral("The workbook \"%1\" cannot be opened. %2").arg(shown, file.refusal));
    auto tooLarge = [&shown](const QString &what, qint64 limit) {
        return ESpreadsheetError(QStringLiteral("The workbook \"%1\" is not opened: %2 more than the %3 "
                                                "bytes a workbook may take")
                                     .arg(shown, what, QStringLiteral("%L1").arg(limit)));
    };
    // fstat works on the descriptor libzip will read, so the size checked is the size of the file
    // actually unpacked.
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        // errno is saved first, since close may change it.
        const int error = errno;
        ::close(file.fd);
        throw ESpreadsheetError(
            QStringLiteral("The workbook \"%1\" cannot be opened. %2").arg(shown, qt_error_string(error)));
    }
    // A 3 MiB file, for example, is over the 2 MiB bound and is refused before any of it is
    // unzipped.
    if (info.st_size > PackageReadLimit) {
        ::close(file.fd);
        throw tooLarge(QStringLiteral("it holds %L1 bytes,").arg(qint64(info.st_size)), PackageReadLimit);
    }

    int errorCode = 0;
    ZipArchive zip;
    // The archive takes the file it was given; it is read as the very file that was looked at.
    zip.archive = zip_fdopen(file.fd, 0, &errorCode);
    // Only when opening fails is the descriptor closed here; once opening succeeds, the archive
    // holds it and the discard in ZipArchive ends it.
    if (!zip.archive) {
        ::close(file.fd);
        throw ESpreadsheetError(
            QStringLiteral("The workbook \"%1\" cannot be opened: %2").arg(shown, zipErrorText(errorCode)));
    }

    QList<Part> parts;
    qint64 unpacked = 0;
    const zip_int64_t count = zip_get_num_entries(zip.archive, 0);
    // The entry count is checked before any entry is looked at.
    if (count > PackagePartLimit)
        throw ESpreadsheetError(
            QStringLiteral("The workbook \"%1\" is not opened: it has %L2 parts, more than the "
                           "%L3 a workbook may have")
                .arg(shown)
                .arg(count)
                .arg(PackagePartLimit));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // An entry whose details cannot be had, or that states no size, counts as damage.
        if (zip_stat_index(zip.archive, i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            throw ESpreadsheetError(QStringLiteral("The workbook \"%1\" is damaged").arg(shown));
        Part part;
        part.name = QString::fromUtf8(stat.name);
        if (part.name.endsWith(QLatin1Char('/')))
            continue; // a folder entry
        // Counted before each part is unpacked, so no more than the bound is ever unpacked.
        unpacked += static_cast<qint64>(qMin<zip_uint64_t>(stat.size, PackageUnpackedLimit + 1));
        // Each size is capped at the bound plus one before it is added, so a huge stated size
        // cannot overflow the sum. Two parts of 1.5 MiB each reach 3 MiB at the second, which is
        // refused before it is unpacked.
        if (unpacked > PackageUnpackedLimit)
            throw tooLarge(QStringLiteral("its parts unpack to"), PackageUnpackedLimit);
        // The buffer takes the stated size, and the read below must fill it exactly.
        part.data.resize(static_cast<qsizetype>(stat.size));
        zip_file_t *file = zip_fopen_index(zip.archive, i, 0);
        const zip_int64_t read =
            file ? zip_fread(file, part.data.data(), static_cast<zip_uint64_t>(part.data.size())) : -1;
        if (file)
            zip_fclose(file);
        // A failed open or a short read is damage; the part name comes from the file, so it is
        // quoted through Excerpt.
        if (read != static_cast<zip_int64_t>(stat.size))
            throw ESpreadsheetError(QStringLiteral("The workbook \"%1\" is damaged: %2 cannot be read")
                                        .arg(shown, Excerpt(part.name)));
        parts.append(part);
    }
    return parts;
}

// The container is built in memory and handed whole to the file writer, so a workbook is either
// written entirely or the file of that name stays as it was.
void WritePackage(const QString &path, const QList<Part> &parts) {
    const QString shown = QDir::toNativeSeparators(path);
    auto cannotWrite = [&shown](const QString &why) {
        return ESpreadsheetError(QStringLiteral("The workbook \"%1\" cannot be written: %2").arg(shown, why));
    };
    zip_error_t error;
    zip_error_init(&error);
    // An empty in-memory source that the archive is written into and later read back from.
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!memory) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw cannotWrite(why);
    }
    // The archive would free the buffer when it is closed; it is still to be read then.
    zip_source_keep(memory);
    // Gives back the reference taken by zip_source_keep on every way out, which is after the bytes
    // have been read back on success.
    struct Keep {
        zip_source_t *source;
        ~Keep() { zip_source_free(source); }
    } keep{memory};
    // ZIP_TRUNCATE starts the archive empty.
    zip_t *archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    if (!archive) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw cannotWrite(why);
    }
    zip_error_fini(&error);
    for (const auto &part : parts) {
        // The archive reads the data when it is closed; `parts` outlives that.
        zip_source_t *source =
            zip_source_buffer(archive, part.data.constData(), static_cast<zip_uint64_t>(part.data.size()), 0);
        // If adding fails, the archive has not taken the source, so it is freed here; discarding
        // the archive leaves nothing written.
        if (!source || zip_file_add(archive, part.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source)
                zip_source_free(source);
            // The message is taken before zip_discard frees the archive that holds it.
            const QString why = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            throw cannotWrite(why);
        }
    }
    // Closing is what writes the container into the memory source.
    if (zip_close(archive) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        throw cannotWrite(why);
    }

    QByteArray bytes;
    zip_stat_t stat;
    // Only after the close does the source hold the whole container; its stated size is how many
    // bytes to read back.
    if (zip_source_stat(memory, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || zip_source_open(memory) != 0)
        throw cannotWrite(QString::fromUtf8(zip_error_strerror(zip_source_error(memory))));
    bytes.resize(static_cast<qsizetype>(stat.size));
    const zip_int64_t read = zip_source_read(memory, bytes.data(), stat.size);
    zip_source_close(memory);
    if (read != static_cast<zip_int64_t>(stat.size))
        throw cannotWrite(QStringLiteral("the archive could not be read back"));
    try {
        WriteWholeFile(path, bytes);
    } catch (const EFCreateError &e) {
        throw cannotWrite(e.Message());
    }
}

// Scans the bytes once with indexOf, skipping comments, CDATA and processing instructions, and
// keeps a stack of namespace declarations per open element. For <a xmlns:x="u" b="1"> it counts 2
// attributes, 1 declaration, and pushes 1.
QString XmlShapeProblem(const QByteArray &xml) {
    // A part in UTF-16 (its byte-order mark says so) is looked at as UTF-8, so that its markup is bytes.
    QByteArray bytes = xml;
    // Either byte-order mark is taken as UTF-16; the decoder reads the order from the mark.
    if (xml.startsWith("\xFF\xFE") || xml.startsWith("\xFE\xFF")) {
        QStringDecoder fromUtf16(QStringDecoder::Utf16);
        bytes = QString(fromUtf16(xml)).toUtf8();
    }
    const QByteArrayView view(bytes);
    const qsizetype size = view.size();
    qsizetype at = 0;
    // An unclosed comment or tag moves `at` to the end, which ends the scan without a problem
    // reported.
    auto skipPast = [&](QByteArrayView end) {
        const qsizetype found = view.indexOf(end, at);
        at = found < 0 ? size : found + end.size();
    };
    // The namespace declarations of each element still open, the innermost last.
    QVarLengthArray<int, XmlDepthLimit> declaredBy;
    int inForce = 0;
    while ((at = view.indexOf('<', at)) >= 0) {
        const QByteArrayView rest = view.sliced(at);
        if (rest.startsWith("<!--")) {
            skipPast("-->");
        } else if (rest.startsWith("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.startsWith("<?")) {
            skipPast("?>");
        } else if (rest.startsWith("<!")) {
            // Any other "<!" markup, a document type declaration among them, is refused outright.
            return QStringLiteral("declares a document type");
        } else if (rest.startsWith("</")) {
            // A close tag with nothing open pops nothing; otherwise it takes back the declarations
            // of the innermost element.
            if (!declaredBy.isEmpty()) {
                inForce -= declaredBy.last();
                declaredBy.removeLast();
            }
            skipPast(">");
        } else {
            // A start tag. Each attribute has one equals sign outside the quoted values, and a
            // namespace declaration is an attribute whose name begins with "xmlns".
            int attributes = 0, declarations = 0;
            char quote = 0;
            bool afterBlank = false;
            qsizetype name = -1;
            qsizetype i = at + 1;
            for (; i < size; ++i) {
                const char c = view[i];
                // Inside quotes only the matching quote counts, so a '>' or '=' within a value
                // neither ends the tag nor adds an attribute.
                if (quote) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '>') {
                    break;
                } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                    afterBlank = true;
                } else {
                    if (c == '"' || c == '\'')
                        quote = c;
                    else if (afterBlank && c != '=')
                        name = i;
                    afterBlank = false;
                    if (c == '=') {
                        ++attributes;
                        if (name >= 0 && view.sliced(name).startsWith("xmlns"))
                            ++declarations;
                    }
                }
            }
            if (attributes > XmlAttributeLimit)
                return QStringLiteral("has an element with more than %1 attributes").arg(XmlAttributeLimit);
            if (inForce + declarations > XmlNamespaceLimit)
                return QStringLiteral("has more than %1 namespace declarations in force at once")
                    .arg(XmlNamespaceLimit);
            // Only a start tag that is closed and not self-closing ("/>") opens an element; an
            // unclosed tag opens none, and the scan ends after it.
            if (i < size && view[i - 1] != '/') {
                if (declaredBy.size() == XmlDepthLimit)
                    return QStringLiteral("nests elements deeper than %1").arg(XmlDepthLimit);
                declaredBy.append(declarations);
                inForce += declarations;
            }
            // The search for the next '<' starts from the tag's closing '>'.
            at = i;
        }
    }
    // The empty text means the part is within the shape.
    return QString();
}

QString PartFolder(const QString &partName) {
    const int slash = partName.lastIndexOf(QLatin1Char('/'));
    // The slash is kept; a name with none, such as "workbook.xml", gives the root's empty folder.
    return slash < 0 ? QString() : partName.left(slash + 1);
}

QString ResolveTarget(const QString &folder, const QString &target) {
    // The leading slash is dropped so the result matches part names: "/xl/workbook.xml" gives
    // "xl/workbook.xml".
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    // cleanPath folds "..": folder "xl/" with target "../docProps/app.xml" gives
    // "docProps/app.xml".
    return QDir::cleanPath(folder + target);
}

QString RelsPartOf(const QString &partName) {
    const QString folder = PartFolder(partName);
    // "xl/worksheets/sheet1.xml" gives "xl/worksheets/_rels/sheet1.xml.rels".
    return folder + QStringLiteral("_rels/") + partName.mid(folder.size()) + QStringLiteral(".rels");
}

// Elements are matched by local name only, whatever their namespace. A missing attribute gives an
// empty text, a repeated Id keeps the later entry, and a parse error ends the loop with what was
// read before it.
QMap<QString, QPair<QString, QString>> ReadRelationships(const QByteArray &xml) {
    QMap<QString, QPair<QString, QString>> relationships;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        relationships.insert(attributes.value(QLatin1String("Id")).toString(),
                             {attributes.value(QLatin1String("Type")).toString(),
                              attributes.value(QLatin1String("Target")).toString()});
    }
    return relationships;
}

} // namespace Xlsx
