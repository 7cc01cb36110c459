#pragma once

// Private to rich_document_rtf.cpp (reading RTF into the rich document) and
// rich_document_rtf_writer.cpp (writing it as RTF): what both must map alike.

#include "platform/richview/rv_style.h"
#include "platform/rtf/rtf_builder.h"

#include <utility>

namespace rich_document_rtf_detail {

// The underline kinds of RTF and of the rich document's text styles, pair by pair.
inline constexpr std::pair<RtfUnderline, RVUnderline> kUnderlines[] = {
    {RtfUnderline::None, RVUnderline::None},     {RtfUnderline::Single, RVUnderline::Single},
    {RtfUnderline::Double, RVUnderline::Double}, {RtfUnderline::Thick, RVUnderline::Thick},
    {RtfUnderline::Dotted, RVUnderline::Dotted}, {RtfUnderline::Dashed, RVUnderline::Dashed},
    {RtfUnderline::Wave, RVUnderline::Wave},     {RtfUnderline::Words, RVUnderline::Words},
};

inline RVUnderline underlineOf(RtfUnderline u)
{
    for (const auto& [rtf, rv] : kUnderlines)
        if (rtf == u)
            return rv;
    return RVUnderline::None;
}

inline RtfUnderline rtfUnderlineOf(RVUnderline u)
{
    for (const auto& [rtf, rv] : kUnderlines)
        if (rv == u)
            return rtf;
    return RtfUnderline::None;
}

} // namespace rich_document_rtf_detail
