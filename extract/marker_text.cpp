/*
 * Recognises the marker words in item text and reads the number behind a task marker. The marker
 * tests and the number search fold each character with foldAToZ as they compare it, so the two
 * marker words must themselves be spelled in folded form. A number passes through two steps:
 * readTaskNumber yields a string of digits, possibly empty, and toInteger turns such a string into
 * a range-checked int or throws.
 */
#include "extract/marker_text.h"

#include "platform/ui/platform_error.h"

#include <limits>

namespace {

constexpr char16_t kTaskWord[] = u"aufgabe=";
constexpr char16_t kSolutionWord[] = u"l\u00f6sung="; // the ö is U+00F6 (0xF6 in Windows-1252)

inline char16_t foldAToZ(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Whether the lower-cased text holds the (lower-case) word at position pos.
bool matchesAt(QStringView text, qsizetype pos, std::u16string_view word)
{
    // This check lets isTaskMarker ask about position 1 of a text of any length: the 8 characters
    // of "aufgabe=" fit there only from 9 characters up.
    if (pos < 0 || pos + qsizetype(word.size()) > text.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (foldAToZ(text[pos + qsizetype(i)].unicode()) != word[i])
            return false;
    }
    return true;
}

qsizetype indexOfWord(QStringView text, std::u16string_view word)
{
    // For a text shorter than the word this is negative, so the loop never reads text[pos].
    const qsizetype last = text.size() - qsizetype(word.size());
    for (qsizetype pos = 0; pos <= last; ++pos) {
        if (foldAToZ(text[pos].unicode()) == word[0] && matchesAt(text, pos, word))
            return pos;
    }
    return -1;
}

} // namespace

namespace MarkerText {

QString lowerAToZ(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = foldAToZ(text[i].unicode());
    return result;
}

bool isTaskMarker(QStringView text)
{
    // The first occurrence starts at index 0 or 1 exactly when one starts there.
    return matchesAt(text, 0, kTaskWord) || matchesAt(text, 1, kTaskWord);
}

bool isSolutionMarker(QStringView text)
{
    // The ö has no other case here, so a plain search for it finds every candidate fast.
    constexpr QChar kUmlaut(kSolutionWord[1]);
    // The search starts at 1 because the ö is the word's second letter and needs a character
    // before it.
    for (qsizetype pos = text.indexOf(kUmlaut, 1); pos >= 0; pos = text.indexOf(kUmlaut, pos + 1)) {
        if (matchesAt(text, pos - 1, kSolutionWord))
            return true;
    }
    return false;
}

bool isContentItem(int styleNo, QStringView text)
{
    if (styleNo < 0)
        return true;
    if (text.isEmpty())
        return false;
    const char16_t first = text[0].unicode();
    return first > u' ' || (first == u' ' && text.size() > 1);
}

QString readTaskNumber(QStringView text)
{
    QString digits;
    const qsizetype start = indexOfWord(text, kTaskWord);
    if (start < 0)
        return digits;
    // For "Aufgabe= 12b3" the scan starts at index 8, passes over the space, collects 1 and 2 and
    // stops at the b, giving "12".
    for (qsizetype i = start + qsizetype(std::u16string_view(kTaskWord).size()); i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        else if (!digits.isEmpty())
            break;
    }
    return digits;
}

int toInteger(const QString& text)
{
    const auto fail = [&text]() {
        return PlatformError(QStringLiteral("'%1' ist kein g\u00fcltiger Integerwert").arg(text));
    };
    if (text.isEmpty())
        throw fail();
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            throw fail();
        // Before this step value is at most 2147483647, so the product fits in 64 bits. Checking
        // the limit after every digit keeps that true for a text of any length; "2147483648" fails
        // at its last digit.
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<qint32>::max())
            throw fail();
    }
    return int(value);
}

} // namespace MarkerText
