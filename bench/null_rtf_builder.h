#pragma once

#include "platform/rtf/rtf_builder.h"

#include <cstddef>

// Takes the reader's events and does nothing with them: what the reader alone costs. The count
// keeps the work from being optimised away.
class NullRtfBuilder : public RtfBuilder {
public:
    std::size_t count = 0;
    void text(QStringView text, const RtfCharFormat&) override { count += static_cast<std::size_t>(text.size()); }
    void tab(const RtfCharFormat&) override { ++count; }
    void lineBreak(const RtfCharFormat&) override { ++count; }
    void paragraphEnd(const RtfParaFormat&, bool) override { ++count; }
    void picture(const RtfPicture& p, const RtfCharFormat&) override { count += static_cast<std::size_t>(p.data.size()); }
    void object(const EmbeddedObject&, const RtfCharFormat&) override { ++count; }
    void tableStart() override {}
    void rowStart() override {}
    void cellStart() override {}
    void cellEnd() override {}
    void rowEnd(const RtfRowFormat&) override {}
    void tableEnd() override {}
};
