/*
 * Turns each package file's header, or its name when the header was not read, into a PackageFile,
 * then judges the whole list together. describePackage fills one file; findLibraryFindings sets
 * the Duplicate, Superseded, NoGame and Incomplete bits across the list, keeping only Unreadable
 * from before, and passes a set head's bits on to its parts. movePackageFiles patches the list
 * after moves and makes the findings again. packageItemsOf groups indexes into packages, which
 * spareCopiesOf and olderCopiesOf read; rowFindingsByTitle works from the files alone. A split set
 * is keyed throughout by its folder, a NUL character and its lower-cased set name.
 */
#include "scan/packagefile.h"

#include "scan/packagename.h"

#include "foundation/titleid.h"
#include "foundation/versionnumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <utility>

namespace {

// "Name_0.pkg", "Name_1.pkg" ...: the set's name and the part's number (up
// to three digits); -1 for any other name.
int splitPart(const QString &fileName, QString *setName)
{
    // end is taken four characters before the end of the name, where ".pkg" sits; the suffix
    // itself is not compared here.
    const qsizetype end = fileName.size() - 4; // before ".pkg"
    qsizetype digits = end;
    // Walks back over at most four ASCII digits, one more than allowed so that a fourth digit is
    // seen and refused below; isDigit alone would also take digits of other scripts.
    while (digits > 0 && end - digits < 4 && fileName.at(digits - 1).isDigit()
           && fileName.at(digits - 1).unicode() < 128)
        --digits;
    // Refused when there are no digits, more than three, no "_" right before them, or an empty set
    // name (digits < 2 puts the "_" first). Example: "Game_12.pkg" has end 7 and digits 5, giving
    // set name "Game" and part 12.
    if (digits == end || end - digits > 3 || digits < 2
        || fileName.at(digits - 1) != QLatin1Char('_'))
        return -1;
    *setName = fileName.left(digits - 1);
    // A leading zero is allowed: "Name_01.pkg" gives part 1.
    return fileName.mid(digits, end - digits).toInt();
}

const QRegularExpression &nameContentIdPattern()
{
    // Static, so the pattern is compiled once; the lookarounds keep an ID that is part of a longer
    // run of letters or digits from matching.
    static const QRegularExpression re(
        QStringLiteral("(?<![A-Za-z0-9])[A-Z]{2}[0-9]{4}-(?:CUSA|PPSA)[0-9]{5}_[0-9]{2}-"
                       "[A-Z0-9]{16}(?![A-Za-z0-9])"));
    return re;
}

} // namespace

QStringList packageFindingNames(quint8 findings)
{
    // Kept in bit order, so the names come out in the order the finding bits are declared.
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
    // part and setName come from the name even when the header is read; they are undone below for
    // a numbered name that holds a whole package.
    f.part = splitPart(fileName, &f.setName);

    // A read header supplies every fact and the name none, so nameTitle stays empty.
    if (header.outcome == PackageHeader::Read) {
        f.fromHeader = true;
        f.titleId = header.titleId;
        f.platform = platformOfTitleId(header.titleId);
        f.contentId = header.contentId;
        f.title = header.title;
        f.version = header.version;
        f.kind = header.kind;
        f.declaredSize = header.declaredSize;
        f.systemVersion = header.systemVersion;
    } else {
        const PackageName name = parsePackageName(fileName);
        f.titleId = name.titleId;
        f.platform = name.platform;
        f.version = name.version;
        f.nameTitle = name.title;
        // A content ID is looked for in the name only when a nine-character title ID was found and
        // the name is at least as long as a 36-character ID.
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
        // Example: "Game_2.pkg" whose header reads as a game loses part 2 and its set name and is
        // treated as a single package.
        f.part = -1;
        f.setName.clear();
    }
    return f;
}

void findLibraryFindings(QVector<PackageFile> &files)
{
    // The bits a set's part 0 passes on to its other parts at the end.
    constexpr quint8 kFromHead
        = PackageFinding::Duplicate | PackageFinding::Superseded | PackageFinding::NoGame;
    // Every bit but Unreadable is cleared first, so calling this again on the same list gives the
    // same result.
    for (PackageFile &f : files)
        f.findings &= PackageFinding::Unreadable;

    // Split sets, by folder and name.
    QHash<QString, QVector<int>> sets;
    for (int i = 0; i < files.size(); ++i) {
        // "Game_0.pkg" and "game_1.pkg" in one folder share a key and so form one set.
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
        // Complete needs part 0 and every number below the count of distinct numbers: with parts
        // 0, 1 and 3 the count is three and 2 is missing, so the set is incomplete.
        bool complete = head >= 0;
        for (int n = 0; complete && n < numbers.size(); ++n)
            complete = numbers.contains(n);
        // The parts' bytes together must also reach the size part 0's header declares; a
        // declaredSize of 0 never fails this.
        if (complete && files.at(head).declaredSize > quint64(total))
            complete = false;
        // Every member of an incomplete set is marked, part 0 included; partsOfHead gets entries
        // only for sets that have a part 0.
        for (const int i : members) {
            if (!complete)
                files[i].findings |= PackageFinding::Incomplete;
            if (head >= 0 && i != head)
                partsOfHead[head].append(i);
        }
    }

    // A download cut short: fewer bytes than its header declares.
    for (PackageFile &f : files) {
        // Only for files outside sets; a set's size was judged as a whole above.
        if (f.part < 0 && f.declaredSize > quint64(f.bytes))
            f.findings |= PackageFinding::Incomplete;
    }

    QSet<QString> seen;
    seen.reserve(files.size());
    QHash<QString, QString> highest; // title -> highest game or patch version
    QSet<QString> withGame;
    for (PackageFile &f : files) {
        // Parts and unrecognised files take no part in duplicates or versions; parts get their
        // bits from their head in the second pass.
        if (f.kind == PackageKind::Part || f.titleId.isEmpty())
            continue;
        if (!f.contentId.isEmpty()) {
            // Built in one piece: a library has tens of thousands of files.
            const QString kind = packageKindName(f.kind);
            QString key;
            key.reserve(f.contentId.size() + kind.size() + f.version.size() + 2);
            key.append(f.contentId)
                .append(QChar(0))
                .append(kind)
                .append(QChar(0))
                .append(f.version);
            // The first file met with a key stays unmarked; each later one with the same content
            // ID, kind and version is a Duplicate.
            if (seen.contains(key))
                f.findings |= PackageFinding::Duplicate;
            else
                seen.insert(key);
        }
        if (f.kind == PackageKind::Game)
            withGame.insert(f.titleId);
        // Games, patches and parts with a version all feed the highest version, so a game 1.05 on
        // disk makes a patch 1.02 of its title Superseded.
        if (f.setsVersion() && compareVersions(f.version, highest.value(f.titleId)) > 0)
            highest.insert(f.titleId, f.version);
    }
    // A second pass, since highest and withGame must be complete before any file is judged.
    for (int i = 0; i < files.size(); ++i) {
        PackageFile &f = files[i];
        if (f.titleId.isEmpty())
            continue;
        // Only patches with a version number can be Superseded; games never are.
        if (f.kind == PackageKind::Patch && isVersionNumber(f.version)
            && compareVersions(f.version, highest.value(f.titleId)) < 0)
            f.findings |= PackageFinding::Superseded;
        // NoGame compares title IDs only, so a game in any folder counts.
        if ((f.kind == PackageKind::Patch || f.kind == PackageKind::Dlc)
            && !withGame.contains(f.titleId))
            f.findings |= PackageFinding::NoGame;
        // A head's Duplicate, Superseded and NoGame bits go to its parts; a head without a title
        // ID was skipped above and passes nothing.
        if (const auto parts = partsOfHead.constFind(i); parts != partsOfHead.cend()) {
            for (const int part : *parts)
                files[part].findings |= f.findings & kFromHead;
        }
    }
}

void movePackageFiles(QVector<PackageFile> &files, const QVector<QPair<QString, QString>> &moves)
{
    // No moves: the list and its findings stay as they are.
    if (moves.isEmpty())
        return;
    QHash<QString, QString> movedTo;
    // An empty old path marks a file that came back; those are read again after the kept list is
    // built.
    for (const auto &[from, to] : moves) {
        if (!from.isEmpty())
            movedTo.insert(from, to);
    }
    QVector<PackageFile> kept;
    kept.reserve(files.size());
    // A file not in the map stays; one mapped to an empty path matches neither branch and is
    // dropped.
    for (PackageFile &f : files) {
        const auto it = movedTo.constFind(f.path);
        if (it == movedTo.cend()) {
            kept.append(std::move(f));
        } else if (!it->isEmpty()) {
            // QFileInfo is given '/' separators; folder is stored back with native ones.
            const QFileInfo to(QDir::fromNativeSeparators(*it));
            if (f.folder != QDir::toNativeSeparators(to.path()))
                f.folder = QDir::toNativeSeparators(to.path());
            f.path = *it;
            // The set's name follows a renamed part ("New_1.pkg").
            if (f.part >= 0) {
                const QString name = to.fileName();
                // Everything before the last "_" of the new name; the part number itself is kept.
                f.setName = name.left(name.lastIndexOf(QLatin1Char('_')));
            }
            kept.append(std::move(f));
        }
    }
    // Files that came back are read again from disk and described as a listed file would be.
    for (const auto &[from, to] : moves) {
        if (!from.isEmpty() || to.isEmpty())
            continue;
        const QFileInfo info(QDir::fromNativeSeparators(to));
        const PackageHeader header
            = readPackageHeaderFile(QFile::encodeName(info.filePath()), info.size());
        PackageFile f = describePackage(QDir::toNativeSeparators(info.path()), info.fileName(), to,
                                        info.size(), header);
        // Unrecognised files that are not parts are left out; parts stay for now, to get a title
        // below.
        if (!f.titleId.isEmpty() || f.kind == PackageKind::Part)
            kept.append(std::move(f));
    }
    // A part that came back joins its set's title, as the walk joins it.
    QHash<QString, int> heads;
    // Only heads still in the list count, so a part whose part 0 is gone keeps an empty title ID.
    for (int i = 0; i < kept.size(); ++i) {
        if (kept.at(i).part == 0)
            heads.insert(kept.at(i).folder + QChar(0) + kept.at(i).setName.toLower(), i);
    }
    for (PackageFile &f : kept) {
        if (f.kind != PackageKind::Part || !f.titleId.isEmpty())
            continue;
        const int head = heads.value(f.folder + QChar(0) + f.setName.toLower(), -1);
        if (head < 0)
            continue;
        f.titleId = kept.at(head).titleId;
        f.platform = kept.at(head).platform;
        f.contentId = kept.at(head).contentId;
    }
    // Anything still without a title ID leaves the list, including parts whose set has no part 0.
    kept.removeIf([](const PackageFile &f) { return f.titleId.isEmpty(); });
    files = std::move(kept);
    // Moves can change sets, duplicates and versions, so every finding is made again.
    findLibraryFindings(files);
}

QVector<PackageItem> packageItemsOf(const QVector<PackageFile> &files)
{
    QVector<PackageItem> items;
    QHash<QString, int> sets;
    for (int i = 0; i < files.size(); ++i) {
        const PackageFile &f = files.at(i);
        // By default a new item at the end; a set's later parts reuse the index its first-met part
        // got.
        int at = int(items.size());
        if (f.part >= 0) {
            const QString key = f.folder + QChar(0) + f.setName.toLower();
            const auto it = sets.constFind(key);
            if (it != sets.cend())
                at = *it;
            else
                sets.insert(key, at);
        }
        if (at == items.size())
            items.append(PackageItem());
        items[at].files.append(i);
        // head is part 0 or the lone file; a set without part 0 keeps head -1.
        if (f.part <= 0)
            items[at].head = i;
    }
    for (PackageItem &item : items) {
        // Parts ordered by number, so part 0 comes first.
        std::sort(item.files.begin(), item.files.end(),
                  [&](int a, int b) { return files.at(a).part < files.at(b).part; });
    }
    return items;
}

namespace {

// Complete and readable: the only kind of copy that may be relied on.
bool isSound(const PackageItem &item, const QVector<PackageFile> &files)
{
    // A set without part 0 is never sound.
    if (item.head < 0)
        return false;
    for (const int i : item.files) {
        if (files.at(i).findings & (PackageFinding::Incomplete | PackageFinding::Unreadable))
            return false;
    }
    return true;
}

} // namespace

QVector<SpareCopy> spareCopiesOf(const QVector<PackageFile> &files,
                                 const QVector<PackageItem> &items, const QStringList &keep)
{
    // keep is matched against whole file paths.
    const QSet<QString> keepPaths(keep.cbegin(), keep.cend());
    // Only a sound game or patch counts as the newer copy: a broken download
    // of a newer patch does not make the older one's bytes spare.
    QHash<QString, QString> newest;
    QVector<int> candidates; // sound games and patches, in the order met
    for (int i = 0; i < items.size(); ++i) {
        const PackageItem &item = items.at(i);
        if (!isSound(item, files))
            continue;
        const PackageFile &h = files.at(item.head);
        // Heads without a title, or that set no version (add-ons, other kinds), are never
        // candidates.
        if (h.titleId.isEmpty() || !h.setsVersion())
            continue;
        candidates.append(i);
        // Only version numbers feed newest, so a patch whose version is not one neither raises it
        // nor is superseded.
        if (isVersionNumber(h.version) && compareVersions(h.version, newest.value(h.titleId)) > 0)
            newest.insert(h.titleId, h.version);
    }

    QVector<SpareCopy> spare;
    QHash<QString, QVector<int>> copies; // content ID, kind, version -> items
    QVector<QString> copyOrder;
    for (const int i : std::as_const(candidates)) {
        const PackageFile &h = files.at(items.at(i).head);
        // A superseded patch is spare against the newest version and is not grouped as a duplicate
        // as well; games are never superseded here.
        if (h.kind == PackageKind::Patch && isVersionNumber(h.version)
            && compareVersions(h.version, newest.value(h.titleId)) < 0) {
            // Example: sound patches 1.01 and 1.03 of one title make 1.01 spare with newerVersion
            // "1.03".
            spare.append({i, QString(), newest.value(h.titleId)});
            continue;
        }
        // Without a content ID a copy cannot be matched as a duplicate.
        if (h.contentId.isEmpty())
            continue;
        const QString key = h.contentId + QChar(0) + packageKindName(h.kind) + QChar(0) + h.version;
        auto &group = copies[key];
        if (group.isEmpty())
            copyOrder.append(key);
        group.append(i);
    }
    // copyOrder keeps the groups in the order first met, which QHash iteration would not.
    for (const QString &key : std::as_const(copyOrder)) {
        const QVector<int> &group = copies.value(key);
        if (group.size() < 2)
            continue;
        // The first sound copy stays unless some copy has a file in keep; then the first such copy
        // stays.
        int kept = group.first();
        for (const int i : group) {
            const PackageItem &item = items.at(i);
            if (std::any_of(item.files.cbegin(), item.files.cend(),
                            [&](int f) { return keepPaths.contains(files.at(f).path); })) {
                kept = i;
                break;
            }
        }
        for (const int i : group) {
            if (i != kept)
                spare.append({i, files.at(items.at(kept).head).path, QString()});
        }
    }
    // Superseded and duplicate entries end up together in item order.
    std::sort(spare.begin(), spare.end(),
              [](const SpareCopy &a, const SpareCopy &b) { return a.item < b.item; });
    return spare;
}

QHash<QString, quint8> rowFindingsByTitle(const QVector<PackageFile> &files)
{
    constexpr quint8 kShown = PackageFinding::Unreadable | PackageFinding::Incomplete;
    // A set's first part speaks for its set; parts alone count only when no
    // set's first part or whole package of the title is on disk.
    struct Every
    {
        // Starting with both bits set and and-ing each file's findings leaves only the bits every
        // file carries.
        quint8 packages = kShown, parts = kShown;
        bool anyPackage = false;
    };
    QHash<QString, Every> every;
    for (const PackageFile &f : files) {
        if (f.titleId.isEmpty())
            continue;
        Every &e = every[f.titleId];
        if (f.kind == PackageKind::Part) {
            // A part whose title ID came from its name counts among the parts.
            e.parts &= f.findings;
        } else {
            e.packages &= f.findings;
            e.anyPackage = true;
        }
    }
    QHash<QString, quint8> shown;
    for (auto it = every.cbegin(); it != every.cend(); ++it) {
        // Parts decide only when the title has no other file; a zero result leaves the title out.
        // Example: one unreadable game and one sound game and to 0, so the title gets no entry.
        if (const quint8 findings = it->anyPackage ? it->packages : it->parts)
            shown.insert(it.key(), findings);
    }
    return shown;
}

OlderCopies olderCopiesOf(const QVector<PackageFile> &files)
{
    const QVector<PackageItem> items = packageItemsOf(files);
    OlderCopies older;
    // Without keep, the first sound copy of each group is the one that stays.
    for (const SpareCopy &spare : spareCopiesOf(files, items)) {
        // Each spare item counts once, while its bytes include every part of a set.
        ++older.files;
        for (const int f : items.at(spare.item).files)
            older.bytes += files.at(f).bytes;
    }
    return older;
}
