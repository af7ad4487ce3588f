#include "scan/packagename.h"

#include <gtest/gtest.h>

namespace {

struct NameCase
{
    const char *name;
    const char *titleId; // nullptr: not recognised
    const char *version; // "" : no version
};

// Every shape of name met in real libraries, and the near misses that must not
// be taken for an ID or a version.
const NameCase kCases[] = {
    // Content IDs: the version is the last "-Annnn" before "-V".
    {"EP1234-CUSA12345_00-SOMEGAME00000001-A0105-V0100.pkg", "CUSA12345", "01.05"},
    {"ep1234-cusa12345_00-somegame00000001-a0100-v0100.pkg", "CUSA12345", "01.00"},
    {"EP9999-CUSA01234_00-MY-ARENA00000001-A0103-V0100.pkg", "CUSA01234", "01.03"},
    {"UP0001-CUSA11111_00-SOMEGAME00000001-A0205-V0100.PKG", "CUSA11111", "02.05"},
    {"EP1234-PPSA12345_00-SOMEGAME00000001-A0100-V0100.pkg", "PPSA12345", "01.00"},
    {"EP1234-CUSA12345_00-SOMEGAME00000001-A0105-V0100 [DUPLEX].pkg", "CUSA12345", "01.05"},
    {"EP1234-CUSA12345_00-SOMEGAME00000001-A0105-V0100_1.pkg", "CUSA12345", "01.05"},
    {"EP1234-CUSA12345_00-SOMEGAME00000001-A0105-V0100 [v1.09].pkg", "CUSA12345", "01.05"},
    // Add-ons carry no game version, whatever else the name says.
    {"UP1234-CUSA12345_00-SOMEDLCPASS00001-A0000-V0100.pkg", "CUSA12345", ""},
    {"UP1234-CUSA12345_00-SOMEDLCPASS00001-A0000-V0100 v1.00.pkg", "CUSA12345", ""},
    // "-A" without "-V", and "-V" before "-A", are no content-ID version.
    {"EP9999-CUSA01234_00-TITLE00000000001-A0100.pkg", "CUSA01234", ""},
    {"UP0002-CUSA22222_00-X-V0100-A0101.pkg", "CUSA22222", ""},
    {"UP0003-CUSA33333_00-X-A12-V0100.pkg", "CUSA33333", ""},
    // Scene and site names.
    {"[SITE]-Some.Game-CUSA12345-USA-Game-v1.07-PS4.pkg", "CUSA12345", "01.07"},
    {"Some_Game_CUSA12345_v1.01_[5.05]_GRP.pkg", "CUSA12345", "01.01"},
    {"Some Game [Update v1.07] [CUSA12345].pkg", "CUSA12345", "01.07"},
    {"Some Game [v1.02] [CUSA12345].pkg", "CUSA12345", "01.02"},
    {"Some Game [UPDATE 1.02] [CUSA12345].pkg", "CUSA12345", "01.02"},
    {"CUSA12345_SOME_GAME_UPDATEv1.54_[FW750].pkg", "CUSA12345", "01.54"},
    {"Some.Game.CUSA12345.v2.02.PS4-GRP.pkg", "CUSA12345", "02.02"},
    {"Some Game CUSA12345 v01.07.pkg", "CUSA12345", "01.07"},
    {"Some Game CUSA12345 V10.50.pkg", "CUSA12345", "10.50"},
    {"Some Game CUSA12345 update_1.03.pkg", "CUSA12345", "01.03"},
    {"Some Game v1.00 + Update v1.05 CUSA12345.pkg", "CUSA12345", "01.05"}, // the highest
    {"game-cusa00014-backup.pkg", "CUSA00014", ""},
    {"CUSA12345.pkg", "CUSA12345", ""},
    {"cusa12345.PKG", "CUSA12345", ""},
    {"(CUSA12345) Some Game.pkg", "CUSA12345", ""},
    {"Some Game PPSA01234 v1.00.pkg", "PPSA01234", "01.00"},
    // PS5 forms: three-digit parts are read whole, never cut to "01.00".
    {"PPSA01341 - Demon's Souls v1.004.pkg", "PPSA01341", "01.004"},
    {"PPSA01341 - Demon's Souls 1.004.000.pkg", "PPSA01341", "01.004.000"},
    {"PPSA01341 - Demon's Souls 01.004.pkg", "PPSA01341", "01.004"},
    {"PPSA01341 - Demon's Souls [v01.004.002].pkg", "PPSA01341", "01.004.002"},
    {"PPSA01341 - Demon's Souls.pkg", "PPSA01341", ""},
    {"PPSA01341 v1.004 + v1.010.pkg", "PPSA01341", "01.010"},
    {"Some Game CUSA12345 v1.234.pkg", "CUSA12345", "01.234"},
    // Firmware tags are never versions.
    {"Some Game (FW 9.00+) [CUSA12345].pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] [FW750].pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] (Fix5.05).pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] [5.05].pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] (FW v9.00).pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] v9.00+.pkg", "CUSA12345", ""},
    {"Some Game [CUSA12345] (Fix v5.05) v1.03.pkg", "CUSA12345", "01.03"},
    // Version near misses: glued to a word, one digit after the point, three.
    {"Some Game CUSA12345 Rev1.02.pkg", "CUSA12345", ""},
    {"Some Game CUSA12345 v1.2.pkg", "CUSA12345", ""},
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
    }
}

TEST(PackageName, ExtensionWithoutRegardToCase)
{
    EXPECT_TRUE(hasPackageExtension(QStringLiteral("a.pkg")));
    EXPECT_TRUE(hasPackageExtension(QStringLiteral("A.PKG")));
    EXPECT_FALSE(hasPackageExtension(QStringLiteral("a.pkg.part")));
    EXPECT_FALSE(hasPackageExtension(QStringLiteral("a-pkg")));
}
