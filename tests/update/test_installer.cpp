#include "updatefixture.h"

#include "update/installjournal.h"
#include "update/updatebat.h"
#include "update/updateresult.h"
#include "update/updatesh.h"

#include "tempapphome.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

updatebat::Input batchInput()
{
    updatebat::Input in;
    in.extractFolder = L"C:\\Program Files (x86)\\Varnock\\update\\extract\\";
    in.programFolder = L"C:\\Program Files (x86)\\Varnock\\";
    in.updateFolder = L"C:\\Program Files (x86)\\Varnock\\update\\";
    in.archive = L"C:\\Program Files (x86)\\Varnock\\download\\Varnock-1.4.3.zip";
    in.version = L"1.4.3";
    in.programName = L"Varnock.exe";
    in.files = {L"Varnock.exe", L"lib\\data.dll"};
    in.processId = 4242;
    return in;
}

TEST(UpdateBatch, EndsByIdWaitsBacksUpReplacesByMoveAndRestartsUnelevated)
{
    std::wstring error;
    const std::vector<std::wstring> lines = updatebat::makeLines(batchInput(), &error);
    ASSERT_FALSE(lines.empty()) << std::string(error.begin(), error.end());
    const std::wstring text = updatebat::joinLines(lines);
    auto at = [&text](const std::wstring &part) {
        const size_t where = text.find(part);
        EXPECT_NE(where, std::wstring::npos) << std::string(part.begin(), part.end());
        return where;
    };
    // Ordered: end by id, wait for the process, back up every file, then
    // replace each by a move (the executable tried again while it is still
    // in use), then start as the user.
    const size_t kill = at(L"taskkill /F /PID 4242 ");
    const size_t waitProcess = at(L"tasklist /NH /FI \"PID eq 4242\"");
    const size_t save = at(L"call :save \"lib\\data.dll\"\r\nif errorlevel 1 goto nobackup");
    const size_t put = at(L"call :put \"Varnock.exe\" 20\r\nif errorlevel 1 goto undo");
    const size_t putData = at(L"call :put \"lib\\data.dll\" 1\r\n");
    const size_t start = at(L"explorer.exe \"C:\\Program Files (x86)\\Varnock\\Varnock.exe\"");
    EXPECT_LT(kill, waitProcess);
    EXPECT_LT(waitProcess, save);
    EXPECT_LT(save, put);
    EXPECT_LT(put, putData);
    EXPECT_LT(putData, start);
    at(L"move /Y \"%target%.varnock-new\" \"%target%\" >NUL");
    // Put back newest first.
    EXPECT_LT(at(L"if %replaced% gtr 1 call :restore \"lib\\data.dll\""),
              at(L"if %replaced% gtr 0 call :restore \"Varnock.exe\""));
    at(L"set \"archive=C:\\Program Files (x86)\\Varnock\\download\\Varnock-1.4.3.zip\"");
    EXPECT_EQ(text.find(L"/IM"), std::wstring::npos);
    EXPECT_EQ(text.find(L"Xcopy"), std::wstring::npos);
    EXPECT_EQ(text.substr(0, 11), L"@echo off\r\n");
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");
}

TEST(UpdateBatch, RefusesTextsThatBreakOutOfABatchLine)
{
    for (const wchar_t *bad : {L"\"", L"&", L"|", L"^", L"%", L"<", L">", L"!", L"\r", L"\n"}) {
        for (std::wstring updatebat::Input::*field :
             {&updatebat::Input::extractFolder, &updatebat::Input::programFolder,
              &updatebat::Input::programName}) {
            updatebat::Input in = batchInput();
            in.*field = L"C:\\a" + std::wstring(bad) + L"b\\";
            std::wstring error;
            EXPECT_TRUE(updatebat::makeLines(in, &error).empty());
            EXPECT_FALSE(error.empty());
        }
    }
    updatebat::Input noPid = batchInput();
    noPid.processId = 0;
    EXPECT_TRUE(updatebat::makeLines(noPid, nullptr).empty());
    updatebat::Input folderInName = batchInput();
    folderInName.programName = L"..\\cmd.exe";
    EXPECT_TRUE(updatebat::makeLines(folderInName, nullptr).empty());
    for (const wchar_t *outside : {L"..\\evil.dll", L"\\evil.dll", L"C:\\evil.dll", L"a\\\\b"}) {
        updatebat::Input in = batchInput();
        in.files.push_back(outside);
        EXPECT_TRUE(updatebat::makeLines(in, nullptr).empty());
    }
    EXPECT_TRUE(updatebat::isBatchSafe(L"C:\\Program Files (x86)\\Varnock 1.4\\"));
}

TEST(UpdateBatch, WrittenInTheBatchCodePageWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update.bat"));
    std::wstring error;
    ASSERT_TRUE(updatebat::writeBatch(path.toStdWString(), {L"@echo off", L"exit"}, &error));
    EXPECT_EQ(readFile(path), QByteArray("@echo off\r\nexit\r\n"));
    std::string bytes;
    EXPECT_FALSE(updatebat::toBatchCodePage(L"\u0646\u0633\u062e\u0647", &bytes));
    EXPECT_FALSE(updatebat::writeBatch(path.toStdWString(), {L"\u0646"}, &error));
}

} // namespace

namespace {

using namespace Qt::StringLiterals;

TEST(UpdateScript, RefusesTextsAndFilesThatLeaveTheirPlace)
{
    updatesh::Input good;
    good.extractFolder = "/home/u/Varnock/update/extract/";
    good.programFolder = "/home/u/Varnock/";
    good.updateFolder = "/home/u/Varnock/update/";
    good.programName = "varnock";
    good.files = {"varnock", "lib/it's $(x).so"};
    good.processId = 4242;
    std::string error;
    const std::vector<std::string> lines = updatesh::makeLines(good, &error);
    ASSERT_FALSE(lines.empty()) << error;
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    // Each file one quoted word; no listing parsed, nothing killed by name.
    EXPECT_NE(text.find("put 'lib/it'\\''s $(x).so'"), std::string::npos);
    EXPECT_EQ(text.find("killall"), std::string::npos);
    EXPECT_EQ(text.find("pkill"), std::string::npos);

    struct Case
    {
        const char *what;
        void (*spoil)(updatesh::Input &);
    };
    const Case cases[] = {
        {"newline in a folder", [](updatesh::Input &in) { in.programFolder = "/a\nrm -rf ~/"; }},
        {"folder in the name", [](updatesh::Input &in) { in.programName = "../../bin/sh"; }},
        {"file above its folder", [](updatesh::Input &in) { in.files.push_back("../x"); }},
        {"absolute file", [](updatesh::Input &in) { in.files.push_back("/etc/passwd"); }},
        {"empty part", [](updatesh::Input &in) { in.files.push_back("a//b"); }},
        {"no files", [](updatesh::Input &in) { in.files.clear(); }},
        {"no process", [](updatesh::Input &in) { in.processId = 0; }},
    };
    for (const Case &c : cases) {
        updatesh::Input in = good;
        c.spoil(in);
        EXPECT_TRUE(updatesh::makeLines(in, &error).empty()) << c.what;
    }
}

// Sets or clears the file's immutable flag (root only); false when the file
// system or the caller cannot.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

QByteArray sha256(const QString &path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
}

// A copied install of the stand-in at 1.4.2 with an unpacked 1.4.3 beside it,
// run through the generated script for real.
class InstallerRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Blanks, quotes and a "$" a careless script would split or expand.
        m_app = m_root.filePath(QStringLiteral("my app $HOME 'x'/"));
        m_extract = m_app + QStringLiteral("update/extract/");
        m_archive = m_app + QStringLiteral("download/Varnock-1.4.3.zip");
        const QByteArray program = readFile(QStringLiteral(VARNOCK_BIN_DIR "/updatestandin"));
        ASSERT_FALSE(program.isEmpty());
        // The same program, its bytes changed: a new build for the hash check.
        m_old = {{u"standin"_s, program},
                 {u"version.txt"_s, "1.4.2"},
                 {u"lib/data.txt"_s, "old data"},
                 {u"keep.txt"_s, "kept"}};
        m_new = {{u"standin"_s, program + "\n1.4.3"},
                 {u"version.txt"_s, "1.4.3"},
                 {u"lib/data.txt"_s, "new data"},
                 {u"lib/new file.txt"_s, "added"}};
        for (const auto &[name, data] : m_old)
            ASSERT_TRUE(writeFile(m_app + name, data));
        for (const auto &[name, data] : m_new)
            ASSERT_TRUE(writeFile(m_extract + name, data));
        ASSERT_TRUE(writeFile(m_archive, "archive"));
        for (const QString &f :
             {m_app + QStringLiteral("standin"), m_extract + QStringLiteral("standin")})
            QFile(f).setPermissions(QFile(f).permissions() | QFileDevice::ExeOwner);

        m_running.start(m_app + QStringLiteral("standin"), {});
        ASSERT_TRUE(m_running.waitForStarted());
        ASSERT_TRUE(waitForStarts(1));
    }

    void TearDown() override
    {
        for (const QByteArray &line : starts())
            ::kill(line.split(' ').value(0).toInt(), SIGKILL);
        m_running.kill();
        m_running.waitForFinished();
    }

    QList<QByteArray> starts() const
    {
        QList<QByteArray> lines = readFile(m_app + QStringLiteral("started.txt")).split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    bool waitForStarts(int count) const
    {
        QDeadlineTimer deadline(20000);
        while (starts().size() < count && !deadline.hasExpired())
            QThread::msleep(20);
        return starts().size() >= count;
    }

    // Writes the journal and the script the way the program does and runs it,
    // then waits for it. With `killAfter`, the script kills itself with
    // SIGKILL right after the first line that starts with it.
    void install(const std::string &killAfter = std::string())
    {
        std::string error;
        const std::vector<std::string> files
            = {"standin", "version.txt", "lib/data.txt", "lib/new file.txt"};
        const QString work = m_app + QStringLiteral("update/");
        ASSERT_TRUE(installjournal::prepare(
            installjournal::fs::u8path(m_app.toStdString()),
            installjournal::fs::u8path(m_extract.toStdString()), files, "1.4.3",
            installjournal::fs::u8path(m_archive.toStdString()),
            installjournal::fs::u8path((work + QStringLiteral("journal.new")).toStdString()),
            &error))
            << error;
        updatesh::Input in;
        in.extractFolder = m_extract.toStdString();
        in.programFolder = m_app.toStdString();
        in.updateFolder = (m_app + QStringLiteral("update/")).toStdString();
        in.programName = "standin";
        in.archive = m_archive.toStdString();
        in.version = "1.4.3";
        in.files = files;
        in.processId = long(m_running.processId());
        const std::string script = (work + QStringLiteral("update.sh")).toStdString();
        std::vector<std::string> lines = updatesh::makeLines(in, &error);
        if (!killAfter.empty()) {
            const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string &l) {
                return l.compare(0, killAfter.size(), killAfter) == 0;
            });
            ASSERT_NE(at, lines.end()) << killAfter;
            lines.insert(at + 1, "kill -KILL $$");
        }
        ASSERT_TRUE(updatesh::writeScript(script, lines, &error)) << error;
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"), {QString::fromStdString(script)});
        ASSERT_TRUE(sh.waitForFinished(30000));
        if (killAfter.empty())
            EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
        else
            EXPECT_EQ(sh.exitStatus(), QProcess::CrashExit) << "not killed after " << killAfter;
        EXPECT_TRUE(m_running.waitForFinished(5000));
    }

    // Every file of the update as `files` has it, by content.
    bool holds(const std::map<QString, QByteArray> &files) const
    {
        for (const auto &[name, data] : files) {
            if (readFile(m_app + name) != data)
                return false;
        }
        return true;
    }

    QByteArray result() const { return readFile(m_app + QStringLiteral("update/result.txt")); }

    QTemporaryDir m_root;
    QString m_app;
    QString m_extract;
    QString m_archive;
    std::map<QString, QByteArray> m_old;
    std::map<QString, QByteArray> m_new;
    QProcess m_running;
};

// The stand-in's main thread ends first and its process holds the executable
// a moment longer: the install still lands whole, and runs the new program.
TEST_F(InstallerRun, ReplacesEveryFileOfAProgramThatLingersAndStartsTheNewOne)
{
    install();
    for (const auto &[name, data] : m_new) {
        EXPECT_EQ(sha256(m_app + name),
                  QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex())
            << name.toStdString();
    }
    EXPECT_EQ(readFile(m_app + QStringLiteral("keep.txt")), "kept");
    EXPECT_TRUE(QFileInfo(m_app + QStringLiteral("standin")).isExecutable());
    EXPECT_TRUE(result().startsWith("result=installed\n")) << result().toStdString();
    // Nothing of the update stays behind, the script and journal included.
    EXPECT_FALSE(QFileInfo::exists(m_archive));
    EXPECT_FALSE(QFileInfo::exists(m_extract));
    EXPECT_FALSE(QFileInfo::exists(m_app + QStringLiteral("update/backup")));
    EXPECT_FALSE(QFileInfo::exists(m_app + QStringLiteral("update/update.sh")));
    EXPECT_FALSE(QFileInfo::exists(m_app + QStringLiteral("update/journal.txt")));
    EXPECT_FALSE(QFileInfo::exists(m_app + QStringLiteral("update/journal.new")));
    EXPECT_TRUE(
        filesBelow(m_app + QStringLiteral("lib")).filter(QStringLiteral("varnock-")).isEmpty());

    ASSERT_TRUE(waitForStarts(2)) << "the new program was not started";
    const QList<QByteArray> lines = starts();
    EXPECT_TRUE(lines.at(1).endsWith(" 1.4.3")) << lines.at(1).toStdString();
    EXPECT_NE(lines.at(1).split(' ').value(0), lines.at(0).split(' ').value(0));
}

// A file that cannot be replaced, after two that were: both are put back, the
// new file goes again, the old program starts and the result says why.
TEST_F(InstallerRun, PutsTheOldFilesBackWhenOneCannotBeReplaced)
{
    const QString stuck = m_app + QStringLiteral("lib/data.txt");
    const QString lib = m_app + QStringLiteral("lib");
    if (::geteuid() == 0) {
        if (!setImmutable(stuck, true))
            GTEST_SKIP() << "the file system has no immutable flag for root to set";
    } else {
        QFile(lib).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    const auto unstick = qScopeGuard([&]() {
        setImmutable(stuck, false);
        QFile(lib).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
    });

    install();
    for (const auto &[name, data] : m_old)
        EXPECT_EQ(readFile(m_app + name), data) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_app + QStringLiteral("lib/new file.txt")));
    EXPECT_EQ(result(),
              "result=failed\nstep=replace\nfile=lib/data.txt\nversion=1.4.3\narchive="
                  + m_archive.toUtf8() + "\n");
    // Kept for the next attempt, which need not download it again; the
    // unpacked copy, the backup, the journal and the script go.
    EXPECT_TRUE(QFileInfo::exists(m_archive));
    EXPECT_FALSE(QFileInfo::exists(m_extract));
    EXPECT_FALSE(QFileInfo::exists(m_app + QStringLiteral("update/backup")));
    EXPECT_FALSE(QFileInfo::exists(m_app + QStringLiteral("update/journal.txt")));
    EXPECT_FALSE(QFileInfo::exists(m_app + QStringLiteral("update/update.sh")));

    ASSERT_TRUE(waitForStarts(2)) << "the old program was not started again";
    EXPECT_TRUE(starts().at(1).endsWith(" 1.4.2")) << starts().at(1).toStdString();
}

struct KillCase
{
    const char *name;
    const char *after; // the script line the installer is killed after
    bool spoilExtract; // a new file no longer at hand: no way forward
    const char *told; // what the checker's start says
    bool whollyNew; // else wholly old
};

class InstallerKilled : public InstallerRun, public ::testing::WithParamInterface<KillCase>
{
};

// The installer killed after any one step, then the checker started, as a
// user would: the install ends whole (every file new, or every file old), the
// start says which, and nothing of the install stays but a kept archive.
TEST_P(InstallerKilled, TheNextStartLeavesTheProgramWholeAndSaysSo)
{
    const KillCase &c = GetParam();
    install(c.after);
    EXPECT_TRUE(QFileInfo::exists(m_app + QStringLiteral("update/journal.txt")));
    if (c.spoilExtract) {
        ASSERT_TRUE(QFile::remove(m_extract + QStringLiteral("lib/new file.txt")));
    }

    // The checker of this copy, as a user would start it: portable, its
    // update/ beside it.
    const QString checker = m_app + QStringLiteral("varnock-check");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARNOCK_BIN_DIR "/varnock-check"), checker));
    QProcess check;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VARNOCK_HOME"));
    check.setProcessEnvironment(env);
    check.start(checker, {QStringLiteral("--version")});
    ASSERT_TRUE(check.waitForFinished(30000));
    const QString told = QString::fromLocal8Bit(check.readAllStandardError());
    EXPECT_TRUE(told.contains(QLatin1String(c.told))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("1.4.3"))) << told.toStdString();

    if (c.whollyNew) {
        EXPECT_TRUE(holds(m_new));
        EXPECT_FALSE(QFileInfo::exists(m_archive));
    } else {
        EXPECT_TRUE(holds(m_old));
        EXPECT_FALSE(QFileInfo::exists(m_app + QStringLiteral("lib/new file.txt")));
        EXPECT_TRUE(QFileInfo::exists(m_archive)) << "kept for a retry";
    }
    EXPECT_TRUE(QFileInfo(m_app + QStringLiteral("standin")).isExecutable());
    EXPECT_EQ(readFile(m_app + QStringLiteral("keep.txt")), "kept");
    // The log and the lock of the installer may stay; nothing else.
    QStringList left = filesBelow(m_app + QStringLiteral("update"));
    left.removeAll(QStringLiteral("update.log"));
    left.removeAll(QStringLiteral("install.lock"));
    EXPECT_EQ(left, QStringList());
    EXPECT_TRUE(filesBelow(m_app).filter(QStringLiteral(".varnock-")).isEmpty());

    // Told once.
    check.start(checker, {QStringLiteral("--version")});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.readAllStandardError(), QByteArray());
}

const KillCase kKillCases[] = {
    {"JournalPlaced", "    mv -f -- \"$pending\"", false, "before it replaced any file", false},
    {"BackedUp", "    step backup", false, "before it replaced any file", false},
    {"FirstRenamed", "    put 'standin'", false, "remaining files were put in place", true},
    {"SecondRenamed", "    put 'version.txt'", false, "remaining files were put in place", true},
    {"ThirdRenamed", "    put 'lib/data.txt'", false, "remaining files were put in place", true},
    {"LastRenamed", "    put 'lib/new file.txt'", false, "after its last file", true},
    {"BeforeCleanup", "    step installed", false, "after its last file", true},
    {"ThirdRenamedNewFileLost", "    put 'lib/data.txt'", true, "were put back", false},
};

INSTANTIATE_TEST_SUITE_P(EveryStep, InstallerKilled, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<KillCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// What the next start makes of the installer's result file: a failure in
// words, naming the file and the version; a success says nothing; read once.
TEST(InstallResultFile, FailureIsToldOnceWithItsFileAndVersion)
{
    TempAppHome home;
    EXPECT_EQ(TakeInstallResult().outcome, InstallResult::Outcome::None);

    ASSERT_TRUE(home.writeFile(QStringLiteral("update/result.txt"),
                               "result=failed\nstep=replace\nfile=lib/data.txt\nversion=1.4.3\n"));
    const InstallResult failed = TakeInstallResult();
    EXPECT_EQ(failed.outcome, InstallResult::Outcome::Failed);
    EXPECT_EQ(failed.step, QStringLiteral("replace"));
    const QString text = failed.message();
    EXPECT_TRUE(text.contains(QStringLiteral("lib/data.txt"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1.4.3"))) << text.toStdString();
    EXPECT_EQ(TakeInstallResult().outcome, InstallResult::Outcome::None);

    ASSERT_TRUE(home.writeFile(QStringLiteral("update/result.txt"),
                               "result=installed\r\nstep=\r\nfile=\r\nversion=1.4.3\r\n"));
    EXPECT_EQ(TakeInstallResult().message(), QString());
    // A file cut short by a crash is still a failure, told in general words.
    ASSERT_TRUE(home.writeFile(QStringLiteral("update/result.txt"), "resu"));
    EXPECT_FALSE(TakeInstallResult().message().isEmpty());
}

} // namespace
