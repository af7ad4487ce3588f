#include "scan/packagename.h"

#include <gtest/gtest.h>

namespace {

struct NameCase
{
    const char *name;
    const char *titleId; // nullptr: not recognised
    const char *version; // "" : no version
    char kind = 'g'; // 'g' game, 'p' patch, 'd' add-on
};

// Every shape of name met in real libraries, and the near misses that must not
// be taken for an ID or a version.
const NameCase kCases[] = {
    // Content IDs: the version is the last "-Annnn" field.
    {"EP1234-CUSA12345_00-SOMEGAME00000001-A0105-V0100.pkg", "CUSA12345", "01.05"},
    {"ep1234-cusa12345_00-somegame00000001-a0100-v0100.pkg", "CUSA12345", "01.00"},
    {"EP9999-CUSA01234_00-MY-ARENA00000001-A0103-V0100.pkg", "CUSA01234", "01.03"},
    {"UP0001-CUSA11111_00-SOMEGAME00000001-A0205-V0100.PKG", "CUSA11111", "02.05"},
    {"EP1234-PPSA12345_00-SOMEGAME00000001-A0100-V0100.pkg", "PPSA12345", "01.00"},
    {"EP1234-CUSA12345_00-SOMEGAME00000001-A0105-V0100 [DUPLEX].pkg", "CUSA12345", "01.05"},
    {"EP1234-CUSA12345_00-SOMEGAME00000001-A0105-V0100 [v1.09].pkg", "CUSA12345", "01.05"},
    {"EP1234-CUSA12345_00-SOMEGAME00000001-A0112-V0100 [Update].pkg", "CUSA12345", "01.12", 'p'},
    // Split parts keep their set's version, whichever part.
    {"EP1234-CUSA12345_00-SOMEGAME00000001-A0105-V0100_1.pkg", "CUSA12345", "01.05"},
    {"UP9000-CUSA02299_00-SOMETITLE0000000-A0108-V0100_9.pkg", "CUSA02299", "01.08"},
    {"Some_Title_CUSA12345_v1.07_2.pkg", "CUSA12345", "01.07"},
    // The field alone, without "-V" or beside other words.
    {"EP9999-CUSA01234_00-TITLE00000000001-A0100.pkg", "CUSA01234", "01.00"},
    {"UP0002-CUSA22222_00-X-V0100-A0101.pkg", "CUSA22222", "01.01"},
    {"Some_Title_CUSA16261_A0105_BACKPORT_5.05_GROUP.pkg", "CUSA16261", "01.05"},
    {"Some Title CUSA16261-A0108-(FW 9.00).pkg", "CUSA16261", "01.08"},
    {"Some_Title_CUSA12345_A0102-V0100_PS4.pkg", "CUSA12345", "01.02"},
    {"UP0003-CUSA33333_00-X-A12-V0100.pkg", "CUSA33333", "01.00"}, // "V0100", the field
    {"Some Title CUSA12345 V0102.pkg", "CUSA12345", "01.02"},
    // Add-ons carry no game version, whatever else the name says.
    {"UP1234-CUSA12345_00-SOMEDLCPASS00001-A0000-V0100.pkg", "CUSA12345", "", 'd'},
    {"UP1234-CUSA12345_00-SOMEDLCPASS00001-A0000-V0100 v1.00.pkg", "CUSA12345", "", 'd'},
    {"Some Title [CUSA12345] [DLC] Car Pack.pkg", "CUSA12345", "", 'd'},
    {"Some Title CUSA12345 DLC Pack v1.00.pkg", "CUSA12345", "", 'd'},
    {"Some Title CUSA12345 Add-On Pack.pkg", "CUSA12345", "", 'd'},
    // A game with its add-ons or its patch merged in is a game of that version.
    {"[Group]-Some-Title-CUSA23827-USA-Game-v1.58-DLC-Merged-PS4-PS5.pkg", "CUSA23827", "01.58"},
    {"Some Title CUSA12345 Game + DLC v1.05.pkg", "CUSA12345", "01.05"},
    {"Some Title CUSA12345 v1.05 incl. DLC.pkg", "CUSA12345", "01.05"},
    {"Some Title CUSA12345 v1.00 with Update 1.05.pkg", "CUSA12345", "01.05"},
    {"Some Title v1.00 + Update v1.05 CUSA12345.pkg", "CUSA12345", "01.05"}, // the highest
    {"Some Title CUSA12345 Update v1.05 + DLC.pkg", "CUSA12345", "01.05", 'p'},
    // Scene and site names.
    {"[SITE]-Some.Game-CUSA12345-USA-Game-v1.07-PS4.pkg", "CUSA12345", "01.07"},
    {"Some_Game_CUSA12345_v1.01_[5.05]_GRP.pkg", "CUSA12345", "01.01"},
    {"Some Game [Update v1.07] [CUSA12345].pkg", "CUSA12345", "01.07", 'p'},
    {"Some Game [v1.02] [CUSA12345].pkg", "CUSA12345", "01.02"},
    {"Some Game [UPDATE 1.02] [CUSA12345].pkg", "CUSA12345", "01.02", 'p'},
    {"CUSA12345_SOME_GAME_UPDATEv1.54_[FW750].pkg", "CUSA12345", "01.54"},
    {"Some.Game.CUSA12345.v2.02.PS4-GRP.pkg", "CUSA12345", "02.02"},
    {"Some Game CUSA12345 v01.07.pkg", "CUSA12345", "01.07"},
    {"Some Game CUSA12345 V10.50.pkg", "CUSA12345", "10.50"},
    {"Some Game CUSA12345 v4.52.pkg", "CUSA12345", "04.52"},
    {"Some Game CUSA12345 update_1.03.pkg", "CUSA12345", "01.03", 'p'},
    {"Some Game CUSA12345 UPD 1.05.pkg", "CUSA12345", "01.05", 'p'},
    {"Some Title CUSA12345 Update 1.05.pkg", "CUSA12345", "01.05", 'p'},
    {"Some Title CUSA12345 1.05 Update.pkg", "CUSA12345", "01.05", 'p'},
    {"Some.Title.CUSA12345.PATCH.1.05.PS4.pkg", "CUSA12345", "01.05", 'p'},
    {"Some Title (USA) (CUSA12345) (v1.07).pkg", "CUSA12345", "01.07"},
    {"Some Title EUR CUSA12345 v1.07 PS4.pkg", "CUSA12345", "01.07"},
    {"CUSA12345 - Some Title - v1.07.pkg", "CUSA12345", "01.07"},
    {"Some Title CUSA12345 v1.2.pkg", "CUSA12345", "01.20"}, // 1.2 is 1.20
    {"Some Title CUSA12345 1.05.pkg", "CUSA12345", "01.05"}, // bare, below any firmware
    {"game-cusa00014-backup.pkg", "CUSA00014", ""},
    {"CUSA12345.pkg", "CUSA12345", ""},
    {"cusa12345.PKG", "CUSA12345", ""},
    {"(CUSA12345) Some Game.pkg", "CUSA12345", ""},
    {"Some Game PPSA01234 v1.00.pkg", "PPSA01234", "01.00"},
    // Dates and sizes are no versions.
    {"Some Title CUSA12345 2023.10.05.pkg", "CUSA12345", ""},
    {"Some Title [2023.10.05] CUSA12345 v1.03.pkg", "CUSA12345", "01.03"},
    {"Some Title CUSA12345 05.10.2023.pkg", "CUSA12345", ""},
    {"Some Title CUSA12345 1.05 GB.pkg", "CUSA12345", ""},
    {"Some Title CUSA12345 2023-10-05.pkg", "CUSA12345", ""},
    {"Some.Title.CUSA12345.v1.05.2019.pkg", "CUSA12345", "01.05"},
    // Dotted names: a bare number after a word or the title ID.
    {"CUSA12345.Some.Game.1.05.pkg", "CUSA12345", "01.05"},
    {"Some.PS5.Game.PPSA01234.1.000.002.FW.4.03.pkg", "PPSA01234", "01.000.002"},
    {"Some.Title.CUSA12345.2.1.05.pkg", "CUSA12345", ""},
    // PS5 forms: three-digit parts are read whole, never cut to "01.00".
    {"PPSA01341 - Demon's Souls v1.004.pkg", "PPSA01341", "01.004"},
    {"PPSA01341 - Demon's Souls 1.004.000.pkg", "PPSA01341", "01.004.000"},
    {"PPSA01341 - Demon's Souls 01.004.pkg", "PPSA01341", "01.004"},
    {"PPSA01341 - Demon's Souls [v01.004.002].pkg", "PPSA01341", "01.004.002"},
    {"PPSA01341 - Demon's Souls.pkg", "PPSA01341", ""},
    {"PPSA01341 v1.004 + v1.010.pkg", "PPSA01341", "01.010"},
    {"Some Title PPSA01234 v01.000.002 FW 4.03.pkg", "PPSA01234", "01.000.002"},
    {"Some Title PPSA01234 (FW 4.51) 1.005.000.pkg", "PPSA01234", "01.005.000"},
    {"Some Game CUSA12345 v1.234.pkg", "CUSA12345", "01.234"},
    // Firmware numbers are never versions, and never hide the version beside them.
    {"[Group]-Some-Title-CUSA47498-USA-Fix-v1.14-(Fix 9.00)-PS4.pkg", "CUSA47498", "01.14"},
    {"Some Game (FW 9.00+) [CUSA12345].pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] [FW750].pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] (Fix5.05).pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] [5.05].pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] (FW v9.00).pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] v9.00+.pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] 9.00+.pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] (Fix v5.05) v1.03.pkg", "CUSA12345", "01.03"},
    {"Some Game CUSA12345 Fix 9.00 v1.03.pkg", "CUSA12345", "01.03"},
    {"Some Game CUSA12345 FW 5.05.pkg", "CUSA12345", ""},
    {"Some Game CUSA12345 5.05.pkg", "CUSA12345", ""},
    {"Some Game CUSA12345 v1.05 FW5.05.pkg", "CUSA12345", "01.05"},
    {"Some Game CUSA12345 v1.05_BACKPORT_5.05.pkg", "CUSA12345", "01.05"},
    {"Some Game CUSA12345 v1.05 BACKPORT v5.05.pkg", "CUSA12345", "01.05"},
    {"Some Game CUSA12345 Backported to 6.72 v1.09.pkg", "CUSA12345", "01.09"},
    {"Some Game CUSA12345 v1.09 (Backport 9.00).pkg", "CUSA12345", "01.09"},
    {"Some Game CUSA12345 v1.09 [5.05 BP].pkg", "CUSA12345", "01.09"},
    {"Some Game CUSA12345 v1.09 5.05 FW.pkg", "CUSA12345", "01.09"},
    {"Some Game CUSA12345 v2.10 9.00+.pkg", "CUSA12345", "02.10"},
    {"Some Game CUSA12345 Requires 9.00 v1.00.pkg", "CUSA12345", "01.00"},
    {"Some Game CUSA12345 OFW 11.00 v1.00.pkg", "CUSA12345", "01.00"},
    {"Some_Game_CUSA12345_FW_5.05_v1.12.pkg", "CUSA12345", "01.12"},
    // Version near misses: glued to a word, too many digits before the point.
    {"Some Game CUSA12345 Rev1.02.pkg", "CUSA12345", ""},
    {"Some Game CUSA12345 v123.45.pkg", "CUSA12345", ""},
    // Several IDs: the content ID's wins, else the first.
    {"CUSA11111 backup of EP1234-CUSA22222_00-SOMEGAME00000001-A0101-V0100.pkg", "CUSA22222",
     "01.01"},
    {"Some Game [CUSA11111] [CUSA22222].pkg", "CUSA11111", ""},
    {"Some Game CUSA123456 CUSA22222.pkg", "CUSA22222", ""}, // the first is too long
    // Not recognised: no ID, or one that is part of a longer run.
    {"notes-CUS.pkg", nullptr, ""},
    {"-cus.pkg", nullptr, ""},
    {"Some Game.pkg", nullptr, ""},
    {"CUSA1234.pkg", nullptr, ""},
    {"CUSA123456.pkg", nullptr, ""},
    {"XCUSA12345.pkg", nullptr, ""},
    {"CUSA12345X.pkg", nullptr, ""},
    {"9CUSA12345.pkg", nullptr, ""},
    {"CUSB12345.pkg", nullptr, ""},
    {"BLES01234-Some PS3 Game.pkg", nullptr, ""},
    {"CUSA 12345.pkg", nullptr, ""},
};

PackageKind kindOf(char c)
{
    return c == 'p' ? PackageKind::Patch : c == 'd' ? PackageKind::Dlc : PackageKind::Game;
}

} // namespace

TEST(PackageName, EveryShapeAndItsNearMisses)
{
    for (const NameCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const PackageName p = parsePackageName(QString::fromUtf8(c.name));
        if (!c.titleId) {
            EXPECT_FALSE(p.isRecognised());
            EXPECT_TRUE(p.titleId.isEmpty());
            continue;
        }
        ASSERT_TRUE(p.isRecognised());
        EXPECT_EQ(p.titleId, QLatin1String(c.titleId));
        EXPECT_EQ(p.platform,
                  p.titleId.startsWith(QLatin1String("PPSA")) ? QLatin1String("PS5")
                                                              : QLatin1String("PS4"));
        EXPECT_EQ(p.version, QLatin1String(c.version));
        EXPECT_EQ(packageKindName(p.kind), packageKindName(kindOf(c.kind)));
    }
}

// The title a name gives while nothing better is known: the words before the
// title ID (after it when there are none), group tags and separators cleaned.
TEST(PackageName, TitleFromTheName)
{
    const struct
    {
        const char *name;
        const char *title;
    } cases[] = {
        {"[Group]-Some-Title-CUSA47498-USA-Fix-v1.14-(Fix 9.00)-PS4.pkg", "Some Title"},
        {"Some_Title_CUSA16261_A0105_BACKPORT_5.05_GROUP.pkg", "Some Title"},
        {"[SITE]-Some.Game-CUSA12345-USA-Game-v1.07-PS4.pkg", "Some Game"},
        {"Some.Game.CUSA12345.v2.02.PS4-GRP.pkg", "Some Game"},
        {"Spider-Man Remastered CUSA12345 v1.05.pkg", "Spider-Man Remastered"},
        {"Some Game (USA) [CUSA12345].pkg", "Some Game"},
        {"Some Title v1.00 + Update v1.05 CUSA12345.pkg", "Some Title"},
        {"Some Title EUR CUSA12345 v1.07 PS4.pkg", "Some Title"},
        {"PPSA01341 - Demon's Souls v1.004.pkg", "Demon's Souls"},
        {"CUSA12345_SOME_GAME_UPDATEv1.54_[FW750].pkg", "SOME GAME"},
        {"(CUSA12345) Some Game.pkg", "Some Game"},
        // Numbers and short words of a title stay; a version ends it.
        {"Football 23 CUSA12345 v1.05.pkg", "Football 23"},
        {"One of Us Part II [CUSA12345] [USA].pkg", "One of Us Part II"},
        {"Some.Game.2.CUSA12345.v1.05.pkg", "Some Game 2"},
        {"Some Game 3 Update 1.05 CUSA12345.pkg", "Some Game 3"},
        // Nothing readable: a content ID's label is no title.
        {"EP1234-CUSA12345_00-SOMEGAME00000001-A0105-V0100.pkg", ""},
        {"UP9000-CUSA02299_00-SOMETITLE0000000-A0108-V0100_1.pkg", ""},
        {"CUSA12345.pkg", ""},
        {"[GRP] CUSA12345 v1.00.pkg", ""},
        {"2023.10.05-CUSA12345.pkg", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsePackageName(QString::fromUtf8(c.name)).title, QString::fromUtf8(c.title));
    }
}

TEST(PackageName, ExtensionWithoutRegardToCase)
{
    EXPECT_TRUE(hasPackageExtension(QStringLiteral("a.pkg")));
    EXPECT_TRUE(hasPackageExtension(QStringLiteral("A.PKG")));
    EXPECT_FALSE(hasPackageExtension(QStringLiteral("a.pkg.part")));
    EXPECT_FALSE(hasPackageExtension(QStringLiteral("a-pkg")));
}
