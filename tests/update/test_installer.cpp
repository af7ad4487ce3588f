#include "updatefixture.h"

#include "update/updatebat.h"
#include "update/updatesh.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

updatebat::Input batchInput()
{
    updatebat::Input in;
    in.extractFolder = L"C:\\Program Files\\Varnock\\update\\extract\\";
    in.programFolder = L"C:\\Program Files\\Varnock\\";
    in.programName = L"Varnock.exe";
    in.processId = 4242;
    return in;
}

TEST(UpdateBatch, LinesEndTheProgramByIdWaitCopyAndRestartUnelevated)
{
    std::wstring error;
    const std::vector<std::wstring> lines = updatebat::makeLines(batchInput(), &error);
    const std::wstring xcopy = L"Xcopy \"C:\\Program Files\\Varnock\\update\\extract\\*.*\" "
                               L"\"C:\\Program Files\\Varnock\\\" /E /H /C /I /Y";
    const std::vector<std::wstring> expected = {
        L"@echo off",
        L"taskkill /F /PID 4242",
        L"set /a tries=0",
        L":waitexit",
        L"tasklist /NH /FI \"PID eq 4242\" 2>NUL | find \" 4242 \" >NUL",
        L"if errorlevel 1 goto install",
        L"set /a tries+=1",
        L"if %tries% geq 60 goto install",
        L"ping -n 2 127.0.0.1 >NUL",
        L"goto waitexit",
        L":install",
        xcopy,
        L"explorer.exe \"C:\\Program Files\\Varnock\\Varnock.exe\"",
    };
    EXPECT_EQ(lines, expected);
    for (const std::wstring &line : lines) {
        EXPECT_EQ(line.find(L"/IM"), std::wstring::npos);
        EXPECT_EQ(line.find(L"java.exe"), std::wstring::npos);
    }
    const std::wstring text = updatebat::joinLines(lines);
    EXPECT_EQ(text.substr(0, 12), L"@echo off\r\nt");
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

updatesh::Input scriptInput()
{
    updatesh::Input in;
    in.extractFolder = "/home/u/Varnock/update/extract/";
    in.programFolder = "/home/u/Varnock/";
    in.programName = "varnock";
    in.processId = 4242;
    return in;
}

TEST(UpdateScript, LinesEndTheProgramByIdCopyAndRestart)
{
    std::string error;
    const std::vector<std::string> lines = updatesh::makeLines(scriptInput(), &error);
    ASSERT_GE(lines.size(), 6u) << error;
    EXPECT_EQ(lines[0], "#!/bin/sh");
    EXPECT_EQ(lines[1], "pid=4242");
    EXPECT_EQ(lines[2], "src='/home/u/Varnock/update/extract/'");
    EXPECT_EQ(lines[3], "dst='/home/u/Varnock/'");
    EXPECT_EQ(lines[4], "program='varnock'");
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    // Ordered: end by id, wait, copy (pkexec only when not writable), start.
    const size_t kill = text.find("kill -TERM \"$pid\"");
    const size_t wait = text.find("while alive; do");
    const size_t copy = text.find("cp -R --preserve=mode -- \"$src.\" \"$dst\"");
    const size_t elevated = text.find("pkexec /bin/cp");
    const size_t start = text.find("nohup \"./$program\"");
    EXPECT_LT(kill, wait);
    EXPECT_LT(wait, copy);
    EXPECT_LT(copy, elevated);
    EXPECT_LT(elevated, start);
    EXPECT_NE(text.find("if [ -w \"$dst\" ]; then"), std::string::npos);
    EXPECT_EQ(text.find("killall"), std::string::npos);
    EXPECT_EQ(text.find("pkill"), std::string::npos);

    EXPECT_EQ(updatesh::shellQuote("it's $(x)"), "'it'\\''s $(x)'");
    updatesh::Input bad = scriptInput();
    bad.programFolder = "/home/u/a\nrm -rf ~/";
    EXPECT_TRUE(updatesh::makeLines(bad, &error).empty());
    bad = scriptInput();
    bad.programName = "../../bin/sh";
    EXPECT_TRUE(updatesh::makeLines(bad, &error).empty());
}

// The generated script, run for real: a stand-in program runs from a
// temporary program folder; the script must end exactly that process, copy
// the unpacked files over the folder and start the new program.
TEST(UpdateScript, ReplacesTheRunningProgramAndStartsTheNewOne)
{
    QTemporaryDir root;
    // A folder name a careless script would split or expand.
    const QString app = root.filePath(QStringLiteral("my app $HOME 'x'/"));
    const QString extract = root.filePath(QStringLiteral("my app $HOME 'x'/update/extract/"));
    ASSERT_TRUE(writeFile(app + QStringLiteral("standin"), "#!/bin/sh\nexec sleep 600\n"));
    ASSERT_TRUE(writeFile(app + QStringLiteral("keep.txt"), "kept"));
    ASSERT_TRUE(writeFile(app + QStringLiteral("lib/old.txt"), "old"));
    ASSERT_TRUE(writeFile(extract + QStringLiteral("standin"),
                          "#!/bin/sh\necho \"$$\" > \"$(dirname \"$0\")/started.txt\"\n"));
    ASSERT_TRUE(writeFile(extract + QStringLiteral("lib/old.txt"), "new"));
    ASSERT_TRUE(writeFile(extract + QStringLiteral(".hidden"), "hidden"));
    for (const QString &f : {app + QStringLiteral("standin"), extract + QStringLiteral("standin")})
        QFile(f).setPermissions(QFile(f).permissions() | QFileDevice::ExeOwner);

    QProcess running;
    running.start(app + QStringLiteral("standin"), {});
    ASSERT_TRUE(running.waitForStarted());
    // Another process of the same name must survive.
    QProcess other;
    other.start(app + QStringLiteral("standin"), {});
    ASSERT_TRUE(other.waitForStarted());

    updatesh::Input in;
    in.extractFolder = extract.toStdString();
    in.programFolder = app.toStdString();
    in.programName = "standin";
    in.processId = long(running.processId());
    std::string error;
    const std::string script = root.filePath(QStringLiteral("update.sh")).toStdString();
    ASSERT_TRUE(updatesh::writeScript(script, updatesh::makeLines(in, &error), &error)) << error;

    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QString::fromStdString(script)});
    ASSERT_TRUE(sh.waitForFinished(20000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();

    EXPECT_TRUE(running.waitForFinished(5000));
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();

    EXPECT_EQ(readFile(app + QStringLiteral("lib/old.txt")), "new");
    EXPECT_EQ(readFile(app + QStringLiteral(".hidden")), "hidden");
    EXPECT_EQ(readFile(app + QStringLiteral("keep.txt")), "kept");
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("standin")).isExecutable());
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(app + QStringLiteral("started.txt")) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(app + QStringLiteral("started.txt")))
        << "the new program was not started";
}

} // namespace
