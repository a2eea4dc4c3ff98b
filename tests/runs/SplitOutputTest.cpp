// The folder writer of split scripts: file names, run-all.sql, and the folder replaced only
// when everything is written.
#include <gtest/gtest.h>

#include <QDir>
#include <cstring>
#include <functional>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "app/runs/TSplitOutput.h"
#include "app/support/EQMException.h"
#include "tests/catalogue/CatalogueFixture.h"

namespace {

using tavil::EQMException;
using tavil::TSplitOutput;

QString q(const std::string& s) { return QString::fromStdString(s); }

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What a folder holds, every file with its path relative to it, sorted.
QStringList listing(const QString& dir)
{
    QStringList out;
    const QDir root(dir);
    std::function<void(const QString&)> walk = [&](const QString& sub) {
        const QDir d(dir + sub);
        for (const QFileInfo& i : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString rel = root.relativeFilePath(i.absoluteFilePath());
            out << rel;
            if (i.isDir()) walk(QLatin1Char('/') + rel);
        }
    };
    walk({});
    return out;
}

struct Part {
    const char* folder;
    const char* name;
    const char* text;
};

void writeParts(TSplitOutput& out, std::initializer_list<Part> parts)
{
    for (const Part& p : parts) {
        out.beginPart(QString::fromUtf8(p.folder), QString::fromUtf8(p.name));
        out.write(p.text, std::strlen(p.text));
    }
}

}  // namespace

TEST(SplitNames, AreSafeDeterministicAndToldApart)
{
    struct Case {
        const char* folder;
        QString name;
        QString expected;
    };
    const QString longName = QString(300, QLatin1Char('x'));
    const Case cases[] = {
        {"Tables", "dbo.Orders", "Tables/dbo.Orders.sql"},
        {"Tables", "dbo.ORDERS", "Tables/dbo.ORDERS~2.sql"},  // differs only in case
        {"Tables", "dbo.Orders", "Tables/dbo.Orders~3.sql"},  // comes again
        {"Views", "dbo.Orders", "Views/dbo.Orders.sql"},
        {"Drops/Tables", "dbo.Orders", "Drops/Tables/dbo.Orders.sql"},  // a folder inside another
        {"Tables", "dbo.Orders~2", "Tables/dbo.Orders~2~2.sql"},  // a suffix taken before
        {"Tables", "a/b\\c:d*e?f\"g<h>i|j$k%l", "Tables/a%2Fb%5Cc%3Ad%2Ae%3Ff%22g%3Ch%3Ei%7Cj%24k%25l.sql"},
        {"Tables", "tab\tline\nend\x7f", "Tables/tab%09line%0Aend%7F.sql"},
        {"Tables", ".hidden.", "Tables/%2Ehidden%2E.sql"},
        {"Tables", " padded ", "Tables/%20padded%20.sql"},
        {"Users", "con", "Users/%63on.sql"},
        {"Tables", "LPT1.Orders", "Tables/%4CPT1.Orders.sql"},
        {"Tables", "console.x", "Tables/console.x.sql"},
        {"Tables", QString::fromUtf8("dbo.Ünïcödé [x] 'y'"), QString::fromUtf8("Tables/dbo.Ünïcödé [x] 'y'.sql")},
        {"Tables", longName, "Tables/" + QString(200, QLatin1Char('x')) + "~" + tavil::SplitFileStem(longName).right(8) + ".sql"},
        {"Tables", longName + "y", "Tables/" + QString(200, QLatin1Char('x')) + "~" + tavil::SplitFileStem(longName + "y").right(8) + ".sql"},
    };
    tavil::TSplitNames names;
    for (const Case& c : cases) EXPECT_EQ(names.take(QString::fromUtf8(c.folder), c.name), c.expected) << c.name.toStdString();
    EXPECT_NE(tavil::SplitFileStem(longName), tavil::SplitFileStem(longName + "y"));
    // A cut never splits a %XX or a character.
    for (const QString& n : {QString(199, QLatin1Char('x')) + "$$$", QString(199, QLatin1Char('x')) + QString::fromUtf8("ééé")}) {
        const QString stem = tavil::SplitFileStem(n);
        EXPECT_TRUE(stem.startsWith(QString(199, QLatin1Char('x')) + "~")) << stem.toStdString();
    }
}

TEST(SplitOutput, WritesAFileAPartAndRunAllInOrder)
{
    cattest::TempDir parent;
    const QString dir = q(parent.file("script"));
    TSplitOutput out(dir);
    writeParts(out, {{"Drops", "dbo.T", "drop T\r\n"},
                     {"Tables", "dbo.T", "create T\r\n"},
                     {"Tables", "dbo.T", "more of T\r\n"},  // the same object goes on
                     {"Indexes", "dbo.Empty", ""},          // no bytes, no file
                     {"Data", "dbo.T", "rows\r\n"},
                     {"Tables", "dbo.t", "create t\r\n"}});
    out.commit();
    const QStringList files = {"Drops/dbo.T.sql", "Tables/dbo.T.sql", "Data/dbo.T.sql", "Tables/dbo.t~2.sql"};
    EXPECT_EQ(out.files(), files);
    QByteArray joined;
    for (const QString& f : files) joined += readAll(dir + "/" + f);
    EXPECT_EQ(joined, QByteArray("drop T\r\ncreate T\r\nmore of T\r\nrows\r\ncreate t\r\n"));
    const QByteArray runAll = readAll(dir + "/run-all.sql");
    EXPECT_TRUE(runAll.startsWith("-- ")) << runAll.constData();
    EXPECT_TRUE(runAll.endsWith(":r \"Drops/dbo.T.sql\"\r\n:r \"Tables/dbo.T.sql\"\r\n:r \"Data/dbo.T.sql\"\r\n"
                                ":r \"Tables/dbo.t~2.sql\"\r\n"))
        << runAll.constData();
    EXPECT_EQ(runAll.count("\n"), runAll.count("\r\n"));
    EXPECT_EQ(QDir(q(parent.path())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"script"});
}

TEST(SplitOutput, ReplacesTheFolderOnlyWhenEverythingIsWritten)
{
    cattest::TempDir parent;
    const QString dir = q(parent.file("script"));
    writeFile(dir + "/run-all.sql", ":r \"Tables/dbo.Old.sql\"\r\n");
    writeFile(dir + "/Tables/dbo.Old.sql", "old\r\n");
    const QStringList old = listing(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    const QFile::Permissions before = QFileInfo(dir).permissions();

    // Not committed (a failed or cancelled run): the old folder stays, the temporary one goes.
    {
        TSplitOutput out(dir);
        writeParts(out, {{"Tables", "dbo.New", "new\r\n"}});
    }
    EXPECT_EQ(listing(dir), old);
    EXPECT_EQ(readAll(dir + "/Tables/dbo.Old.sql"), QByteArray("old\r\n"));
    EXPECT_EQ(QDir(q(parent.path())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"script"});

    // Committed: the folder is the new one as a whole.
    {
        TSplitOutput out(dir);
        writeParts(out, {{"Tables", "dbo.New", "new\r\n"}});
        out.commit();
    }
    EXPECT_EQ(listing(dir), (QStringList{"Tables", "Tables/dbo.New.sql", "run-all.sql"}));
    // With the old folder's permissions, not those of a private temporary folder.
    EXPECT_EQ(QFileInfo(dir).permissions(), before);
    EXPECT_EQ(QDir(q(parent.path())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"script"});
}

TEST(SplitOutput, ASignalHandlerRemovesAnUnfinishedFolder)
{
    cattest::TempDir parent;
    const QString dir = q(parent.file("script"));
    TSplitOutput out(dir);
    writeParts(out, {{"Drops/Tables", "dbo.T", "drop\r\n"}, {"Tables", "dbo.T", "create"}});
    ASSERT_EQ(QDir(q(parent.path())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    tavil::RemoveTemporarySplitFolders();
    EXPECT_EQ(QDir(q(parent.path())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(SplitOutput, RefusesWhatItMustNotReplace)
{
    cattest::TempDir parent;
    const QString file = q(parent.file("a-file"));
    writeFile(file, "keep");
    const QString home = q(parent.file("home"));
    writeFile(home + "/notes.txt", "keep");
    writeFile(home + "/Tables/dbo.T.sql", "keep");
    struct Case {
        QString dir;
        const char* says;
    };
    const Case cases[] = {{file, "is not a folder"}, {home, "holds files but no run-all.sql"}};
    for (const Case& c : cases) {
        try {
            TSplitOutput out(c.dir);
            FAIL() << "accepted " << c.dir.toStdString();
        } catch (const EQMException& e) {
            EXPECT_TRUE(e.Message.contains(c.says)) << e.Message.toStdString();
        }
    }
    EXPECT_EQ(readAll(file), QByteArray("keep"));
    EXPECT_EQ(listing(home), (QStringList{"Tables", "Tables/dbo.T.sql", "notes.txt"}));

    // An empty folder is taken.
    const QString empty = q(parent.file("empty"));
    QDir().mkpath(empty);
    TSplitOutput out(empty);
    writeParts(out, {{"Views", "dbo.V", "v\r\n"}});
    out.commit();
    EXPECT_EQ(readAll(empty + "/Views/dbo.V.sql"), QByteArray("v\r\n"));
}
