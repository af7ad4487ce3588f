#include "updatefixture.h"

#include "update/installjournal.h"
#include "update/updateresult.h"

#include "tempapphome.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

namespace ij = installjournal;

ij::fs::path fsPathOf(const QString &path)
{
    return ij::fs::u8path(path.toStdString());
}

std::string hashOf(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

TEST(InstallJournal, HashesAgreeWithAKnownImplementation)
{
    // Lengths around the block and padding boundaries.
    for (const int size : {0, 1, 3, 55, 56, 63, 64, 65, 119, 120, 1000, 200000}) {
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = char((i * 131 + 7) & 0xff);
        EXPECT_EQ(ij::sha256(data.toStdString()), hashOf(data)) << size;
    }
    QTemporaryDir dir;
    const QByteArray big(3 * 65536 + 17, 'x');
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("big")), big));
    EXPECT_EQ(ij::sha256File(fsPathOf(dir.filePath(QStringLiteral("big")))), hashOf(big));
    EXPECT_EQ(ij::sha256File(fsPathOf(dir.filePath(QStringLiteral("missing")))), "");
}

TEST(InstallJournal, ReadsWhatItWritesAndRefusesWhatIsNotAJournal)
{
    ij::Journal journal;
    journal.version = "1.4.3";
    journal.folder = "/home/u/my app/";
    journal.archive = "/home/u/my app/download/Varnock-1.4.3.zip";
    journal.files
        = {{"varnock", hashOf("old"), hashOf("new")}, {"lib/new file.txt", "", hashOf("added")}};
    const std::string head = ij::format(journal);

    // A step line cut short by a power cut is not read.
    ij::Journal read;
    ASSERT_TRUE(ij::parse(head + "step=backup\nstep=replaced 1\nstep=repl", &read));
    EXPECT_EQ(read.version, "1.4.3");
    EXPECT_EQ(read.folder, journal.folder);
    EXPECT_EQ(read.archive, journal.archive);
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[1].path, "lib/new file.txt");
    EXPECT_EQ(read.files[1].oldHash, "");
    EXPECT_EQ(read.files[0].newHash, hashOf("new"));
    EXPECT_EQ(read.steps, (std::vector<std::string> {"backup", "replaced 1"}));

    const std::string h = hashOf("x");
    struct Case
    {
        const char *what;
        std::string text;
    };
    const Case bad[] = {
        {"empty", ""},
        {"no head", "version=1\nfolder=/a/\nfile=- " + h + " a\n"},
        {"no folder", "varnock-install-journal 1\nversion=1\nfile=- " + h + " a\n"},
        {"no file", "varnock-install-journal 1\nversion=1\nfolder=/a/\n"},
        {"short hash", "varnock-install-journal 1\nversion=1\nfolder=/a/\nfile=- abc a\n"},
        {"file above the folder",
         "varnock-install-journal 1\nversion=1\nfolder=/a/\nfile=- " + h + " ../a\n"},
        {"absolute file",
         "varnock-install-journal 1\nversion=1\nfolder=/a/\nfile=- " + h + " /a\n"},
        {"unknown key", "varnock-install-journal 1\nversion=1\nfolder=/a/\nrun=rm -rf /\n"},
    };
    for (const Case &c : bad)
        EXPECT_FALSE(ij::parse(c.text, &read)) << c.what;
}

// A program folder with one replaced file and a journal, as a killed
// installer leaves them; recover() then runs as the next start does.
class CutOffInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app = m_dir.path() + QStringLiteral("/app/");
        m_update = m_app + QStringLiteral("update/");
        ASSERT_TRUE(writeFile(m_app + QStringLiteral("varnock"), "new program"));
        ASSERT_TRUE(writeFile(m_app + QStringLiteral("data.txt"), "old data"));
        ASSERT_TRUE(writeFile(m_update + QStringLiteral("backup/varnock"), "old program"));
        ASSERT_TRUE(writeFile(m_update + QStringLiteral("backup/data.txt"), "old data"));
        ASSERT_TRUE(writeFile(m_update + QStringLiteral("extract/varnock"), "new program"));
        ASSERT_TRUE(writeFile(m_update + QStringLiteral("extract/data.txt"), "new data"));
        ASSERT_TRUE(writeFile(m_update + QStringLiteral("update.sh"), "#!/bin/sh\n"));
        m_journal.version = "1.4.3";
        m_journal.folder = m_app.toStdString();
        m_journal.files = {{"varnock", hashOf("old program"), hashOf("new program")},
                           {"data.txt", hashOf("old data"), hashOf("new data")}};
    }

    void writeJournal(const std::string &steps)
    {
        ASSERT_TRUE(writeFile(m_update + QStringLiteral("journal.txt"),
                              QByteArray::fromStdString(ij::format(m_journal) + steps)));
    }

    ij::Outcome recover()
    {
        return ij::recover(fsPathOf(m_update), ij::fs::u8path(m_journal.folder));
    }

    QTemporaryDir m_dir;
    QString m_app;
    QString m_update;
    ij::Journal m_journal;
};

// The installer had begun to put the replaced files back: the start goes on
// backwards, though the new files are at hand.
TEST_F(CutOffInstall, AnUndoThatWasCutOffIsFinishedBackwards)
{
    writeJournal("step=backup\nstep=replaced 1\nstep=undo\n");
    const ij::Outcome outcome = recover();
    EXPECT_EQ(outcome.kind, ij::Outcome::Kind::RolledBack);
    EXPECT_EQ(outcome.step, "replaced 1");
    EXPECT_EQ(readFile(m_app + QStringLiteral("varnock")), "old program");
    EXPECT_EQ(readFile(m_app + QStringLiteral("data.txt")), "old data");
    EXPECT_EQ(filesBelow(m_update), QStringList {QStringLiteral("install.lock")});
}

// Neither way is open (the new file is gone, the backup is spoilt): the start
// says which file, and keeps the backup for the user.
TEST_F(CutOffInstall, AFileThatCannotBePutBackIsToldAndTheBackupKept)
{
    ASSERT_TRUE(QFile::remove(m_update + QStringLiteral("extract/data.txt")));
    ASSERT_TRUE(writeFile(m_update + QStringLiteral("backup/varnock"), "spoilt"));
    writeJournal("step=backup\nstep=replaced 1\n");
    const ij::Outcome outcome = recover();
    EXPECT_EQ(outcome.kind, ij::Outcome::Kind::Failed);
    EXPECT_EQ(outcome.file, "varnock");
    EXPECT_TRUE(QFileInfo::exists(m_update + QStringLiteral("backup/varnock")));
    EXPECT_FALSE(QFileInfo::exists(m_update + QStringLiteral("journal.txt")));

    InstallResult result;
    result.outcome = InstallResult::Outcome::Unrecoverable;
    result.version = QStringLiteral("1.4.3");
    result.file = QStringLiteral("varnock");
    EXPECT_TRUE(result.message().contains(QStringLiteral("varnock")));
}

// A program folder the start cannot write (here: gone) is left as it is,
// journal and all, for a start that can.
TEST_F(CutOffInstall, AFolderThatCannotBeWrittenIsLeftForAStartThatCan)
{
    ASSERT_TRUE(writeFile(m_dir.filePath(QStringLiteral("a file")), "not a folder"));
    m_journal.folder = m_dir.filePath(QStringLiteral("a file/app/")).toStdString();
    writeJournal("step=backup\nstep=replaced 1\n");
    EXPECT_EQ(recover().kind, ij::Outcome::Kind::NeedsRights);
    EXPECT_TRUE(QFileInfo::exists(m_update + QStringLiteral("journal.txt")));
    EXPECT_TRUE(QFileInfo::exists(m_update + QStringLiteral("backup/varnock")));
    EXPECT_TRUE(QFileInfo::exists(m_update + QStringLiteral("extract/data.txt")));
}

// A journal is followed only for the copy that starts: one naming another
// folder is set aside untouched, and an archive it names outside download/
// is never removed.
TEST_F(CutOffInstall, WhatAJournalNamesOutsideThisCopyIsLeftAlone)
{
    writeJournal("step=backup\nstep=replaced 1\n");
    QTemporaryDir other;
    EXPECT_EQ(ij::recover(fsPathOf(m_update), fsPathOf(other.path())).kind,
              ij::Outcome::Kind::Unreadable);
    EXPECT_EQ(readFile(m_app + QStringLiteral("data.txt")), "old data");
    EXPECT_TRUE(QFileInfo::exists(m_update + QStringLiteral("journal.unreadable")));

    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere.zip"));
    const QString download = m_app + QStringLiteral("download/Varnock-1.4.3.zip");
    ASSERT_TRUE(writeFile(m_app + QStringLiteral("data.txt"), "new data"));
    for (const QString &archive : {elsewhere, download}) {
        ASSERT_TRUE(writeFile(archive, "archive"));
        m_journal.archive = archive.toStdString();
        writeJournal("step=backup\nstep=replaced 2\n");
        EXPECT_EQ(recover().kind, ij::Outcome::Kind::Finished);
    }
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    EXPECT_FALSE(QFileInfo::exists(download));
}

// While the installer holds its lock, the start leaves its journal alone.
TEST_F(CutOffInstall, AnInstallerStillAtWorkIsLeftAlone)
{
    writeJournal("step=backup\nstep=replaced 1\n");
    const QByteArray lockPath = QFile::encodeName(m_update + QStringLiteral("install.lock"));
    const int fd = ::open(lockPath.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(recover().kind, ij::Outcome::Kind::Busy);
    EXPECT_EQ(readFile(m_app + QStringLiteral("varnock")), "new program");
    ::close(fd);
    EXPECT_EQ(recover().kind, ij::Outcome::Kind::Completed);
    EXPECT_EQ(readFile(m_app + QStringLiteral("data.txt")), "new data");
}

// A journal the installer never took up (it was ended while it waited for the
// program): told as an update that changed nothing, unless the installer left
// a result of its own, which then speaks.
TEST_F(CutOffInstall, AJournalNeverTakenUpChangedNothing)
{
    TempAppHome home;
    m_update = home.filePath(QStringLiteral("update/"));
    ASSERT_TRUE(writeFile(m_update + QStringLiteral("journal.new"),
                          QByteArray::fromStdString(ij::format(m_journal))));
    const InstallResult untaken = TakeInstallResult();
    EXPECT_EQ(untaken.outcome, InstallResult::Outcome::Unchanged);
    EXPECT_TRUE(untaken.message().contains(QStringLiteral("1.4.3")));
    EXPECT_FALSE(QFileInfo::exists(m_update + QStringLiteral("journal.new")));

    ASSERT_TRUE(writeFile(m_update + QStringLiteral("journal.new"),
                          QByteArray::fromStdString(ij::format(m_journal))));
    ASSERT_TRUE(writeFile(m_update + QStringLiteral("result.txt"),
                          "result=failed\nstep=not-authorized\nfile=\nversion=1.4.3\n"));
    const InstallResult refused = TakeInstallResult();
    EXPECT_EQ(refused.outcome, InstallResult::Outcome::Failed);
    EXPECT_EQ(refused.step, QStringLiteral("not-authorized"));
    EXPECT_FALSE(QFileInfo::exists(m_update + QStringLiteral("journal.new")));
}

// The start undoes an install whose first rename replaced the very program
// that is starting: it learns so, keeps the outcome for the program it
// starts in its place, which tells it once.
TEST_F(CutOffInstall, AStartThatReplacedItsOwnProgramHandsTheNewsToTheNextStart)
{
    TempAppHome home;
    m_update = home.filePath(QStringLiteral("update/"));
    ASSERT_TRUE(writeFile(m_update + QStringLiteral("backup/varnock"), "old program"));
    ASSERT_TRUE(writeFile(m_update + QStringLiteral("backup/data.txt"), "old data"));
    ASSERT_TRUE(writeFile(m_update + QStringLiteral("extract/varnock"), "new program"));
    writeJournal("step=backup\nstep=replaced 1\n"); // data.txt is not at hand
    const QString program = m_app + QStringLiteral("varnock");

    const InstallResult undone = TakeInstallResult(program);
    EXPECT_EQ(undone.outcome, InstallResult::Outcome::RolledBack);
    EXPECT_TRUE(undone.programChanged);
    EXPECT_EQ(readFile(program), "old program");
    ASSERT_TRUE(undone.keepForNextStart());

    const InstallResult told = TakeInstallResult(program);
    EXPECT_EQ(told.outcome, InstallResult::Outcome::RolledBack);
    EXPECT_FALSE(told.programChanged);
    EXPECT_EQ(told.message(), undone.message());
    EXPECT_TRUE(told.failed());
    EXPECT_EQ(TakeInstallResult(program).outcome, InstallResult::Outcome::None);
}

} // namespace
