#include "scan/packagefile.h"

#include "scan/packagename.h"

#include "foundation/titleid.h"
#include "foundation/versionnumber.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <utility>

namespace {

// "Name_0.pkg", "Name_1.pkg" ...: the set's name and the part's number (up
// to three digits); -1 for any other name.
int splitPart(const QString &fileName, QString *setName)
{
    const qsizetype end = fileName.size() - 4; // before ".pkg"
    qsizetype digits = end;
    while (digits > 0 && end - digits < 4 && fileName.at(digits - 1).isDigit()
           && fileName.at(digits - 1).unicode() < 128)
        --digits;
    if (digits == end || end - digits > 3 || digits < 2
        || fileName.at(digits - 1) != QLatin1Char('_'))
        return -1;
    *setName = fileName.left(digits - 1);
    return fileName.mid(digits, end - digits).toInt();
}

const QRegularExpression &nameContentIdPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?<![A-Za-z0-9])[A-Z]{2}[0-9]{4}-(?:CUSA|PPSA)[0-9]{5}_[0-9]{2}-"
                       "[A-Z0-9]{16}(?![A-Za-z0-9])"));
    return re;
}

} // namespace

QStringList packageFindingNames(quint8 findings)
{
    static const std::pair<quint8, const char *> kNames[] = {
        {PackageFinding::Duplicate, "duplicate"},   {PackageFinding::Superseded, "superseded"},
        {PackageFinding::NoGame, "no-game"},        {PackageFinding::Incomplete, "incomplete"},
        {PackageFinding::Unreadable, "unreadable"},
    };
    QStringList names;
    for (const auto &[bit, name] : kNames) {
        if (findings & bit)
            names << QLatin1String(name);
    }
    return names;
}

PackageFile describePackage(const QString &folder, const QString &fileName, const QString &path,
                            qint64 bytes, const PackageHeader &header)
{
    PackageFile f;
    f.path = path;
    f.folder = folder;
    f.bytes = bytes;
    f.part = splitPart(fileName, &f.setName);

    if (header.outcome == PackageHeader::Read) {
        f.fromHeader = true;
        f.titleId = header.titleId;
        f.platform = platformOfTitleId(header.titleId);
        f.contentId = header.contentId;
        f.title = header.title;
        f.version = header.version;
        f.kind = header.kind;
        f.declaredSize = header.declaredSize;
    } else {
        const PackageName name = parsePackageName(fileName);
        f.titleId = name.titleId;
        f.platform = name.platform;
        f.version = name.version;
        f.title = name.title;
        if (f.titleId.size() == 9 && fileName.size() >= 36)
            f.contentId = nameContentIdPattern().match(fileName).captured(0);
        if (header.outcome == PackageHeader::Unreadable)
            f.findings |= PackageFinding::Unreadable;
        // A part keeps the version its name carries: a part met without its
        // set's first one still tells it.
        f.kind = f.part > 0 && header.outcome == PackageHeader::NoHeader ? PackageKind::Part
                                                                         : name.kind;
    }
    // "Name_2.pkg" with a header of its own is a package, not a part.
    if (f.part > 0 && f.kind != PackageKind::Part) {
        f.part = -1;
        f.setName.clear();
    }
    return f;
}

void findLibraryFindings(QVector<PackageFile> &files)
{
    constexpr quint8 kFromHead
        = PackageFinding::Duplicate | PackageFinding::Superseded | PackageFinding::NoGame;
    for (PackageFile &f : files)
        f.findings &= PackageFinding::Unreadable;

    // Split sets, by folder and name.
    QHash<QString, QVector<int>> sets;
    for (int i = 0; i < files.size(); ++i) {
        if (files.at(i).part >= 0)
            sets[files.at(i).folder + QChar(0) + files.at(i).setName.toLower()].append(i);
    }
    QHash<int, QVector<int>> partsOfHead; // part 0 -> the set's other parts
    for (const QVector<int> &members : std::as_const(sets)) {
        QSet<int> numbers;
        int head = -1;
        qint64 total = 0;
        for (const int i : members) {
            numbers.insert(files.at(i).part);
            total += files.at(i).bytes;
            if (files.at(i).part == 0)
                head = i;
        }
        bool complete = head >= 0;
        for (int n = 0; complete && n < numbers.size(); ++n)
            complete = numbers.contains(n);
        if (complete && files.at(head).declaredSize > quint64(total))
            complete = false;
        for (const int i : members) {
            if (!complete)
                files[i].findings |= PackageFinding::Incomplete;
            if (head >= 0 && i != head)
                partsOfHead[head].append(i);
        }
    }

    // A download cut short: fewer bytes than its header declares.
    for (PackageFile &f : files) {
        if (f.part < 0 && f.declaredSize > quint64(f.bytes))
            f.findings |= PackageFinding::Incomplete;
    }

    QSet<QString> seen;
    seen.reserve(files.size());
    QHash<QString, QString> highest; // title -> highest game or patch version
    QSet<QString> withGame;
    for (PackageFile &f : files) {
        if (f.kind == PackageKind::Part || f.titleId.isEmpty())
            continue;
        if (!f.contentId.isEmpty()) {
            const QString key
                = f.contentId + QChar(0) + packageKindName(f.kind) + QChar(0) + f.version;
            if (seen.contains(key))
                f.findings |= PackageFinding::Duplicate;
            else
                seen.insert(key);
        }
        if (f.kind == PackageKind::Game)
            withGame.insert(f.titleId);
        if (f.setsVersion() && compareVersions(f.version, highest.value(f.titleId)) > 0)
            highest.insert(f.titleId, f.version);
    }
    for (int i = 0; i < files.size(); ++i) {
        PackageFile &f = files[i];
        if (f.titleId.isEmpty())
            continue;
        if (f.kind == PackageKind::Patch && isVersionNumber(f.version)
            && compareVersions(f.version, highest.value(f.titleId)) < 0)
            f.findings |= PackageFinding::Superseded;
        if ((f.kind == PackageKind::Patch || f.kind == PackageKind::Dlc)
            && !withGame.contains(f.titleId))
            f.findings |= PackageFinding::NoGame;
        for (const int part : partsOfHead.value(i))
            files[part].findings |= f.findings & kFromHead;
    }
}

OlderCopies olderCopiesOf(const QVector<PackageFile> &files)
{
    constexpr quint8 kOlder = PackageFinding::Duplicate | PackageFinding::Superseded;
    OlderCopies older;
    for (const PackageFile &f : files) {
        if (!(f.findings & kOlder))
            continue;
        older.bytes += f.bytes;
        if (f.kind != PackageKind::Part)
            ++older.files;
    }
    return older;
}
