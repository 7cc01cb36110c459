/*
 * Table-driven checks of the three chmtext functions: each row pairs raw input with the text it
 * must decode to. Bytes outside ASCII are mostly written as hex escapes in the input and as
 * readable characters in the expected text.
 */
#include "platform/htmlhelp/chm_text.h"

#include <gtest/gtest.h>

TEST(ChmText, DecodesPagesByTheirDeclaredOrDetectedEncoding)
{
    // In the first row the literal is split before the final e, because a hex escape takes every
    // hex digit that follows it and would otherwise swallow that letter.
    struct Case {
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {QByteArray("<meta charset=\"utf-8\">Gr\xc3\xb6\xc3\x9f" "e"), QString::fromUtf8("<meta charset=\"utf-8\">Größe")},
        {QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\xe4\x80"),
         QString::fromUtf8("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">ä€")},
        {QByteArray("no meta, valid UTF-8: \xc3\xbc"), QString::fromUtf8("no meta, valid UTF-8: ü")},
        {QByteArray("no meta, not UTF-8: \xfc\x84"), QString::fromUtf8("no meta, not UTF-8: ü„")},
        {QByteArray("\xef\xbb\xbf" "bom \xc3\xa4"), QString::fromUtf8("bom ä")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chmtext::decodeHtml(c.bytes), c.expected) << c.bytes.constData();
}

TEST(ChmText, Windows1252UndefinedBytesBecomeReplacementCharacters)
{
    // 0x9f and 0xff are defined codes, so the last two characters show that only the undefined
    // ones are replaced.
    EXPECT_EQ(chmtext::fromWindows1252("\x81\x8d\x9f\xff"), QString::fromUtf8("\uFFFD\uFFFDŸÿ"));
}

TEST(ChmText, DecodesCharacterReferencesAndKeepsUnknownOnes)
{
    // Zero and the lone surrogate 0xD800 are no characters, so those references stay as text;
    // 128512 lies above 0xFFFF and takes two QChars.
    const std::pair<QString, QString> cases[] = {
        {"L&ouml;sung &amp; Aufgabe", QString::fromUtf8("Lösung & Aufgabe")},
        {"&#252;&#xFC;&#XDC;", QString::fromUtf8("üüÜ")},
        {"&unknown; &#0; &#xD800; & alone", "&unknown; &#0; &#xD800; & alone"},
        {"a &szlig", "a &szlig"},
        {"&#128512;", QString::fromUtf8("😀")},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(chmtext::decodeEntities(input), expected) << input.toStdString();
}
