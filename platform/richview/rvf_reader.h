#pragma once

#include "platform/richview/rich_document.h"
#include "platform/richview/rv_style.h"
#include "platform/richview/rvf_format.h"

#include <QByteArrayView>

#include <cstdint>

// What a file in the document's own format holds: the document and the style sheet it was
// saved with. Style lists the file does not carry (see contentFlags) are those of a fresh
// RVStyle; item style numbers then refer to the reader's own sheet.
struct RvfContent {
    RichDocument document;
    RVStyle style;
    std::uint32_t contentFlags = 0; // rvf::ContentFlag
};

// Reads the document's own format (rvf_format.h). The bytes are outside input: every length
// and count is checked against what remains, tables nest at most rvf::kMaxNesting deep and no
// allocation exceeds the input's size. Damaged input throws PlatformError naming the byte
// offset; a control of a class the ClassRegistry does not know throws "Klasse <name> nicht
// gefunden". Document properties are read only with rvfoLoadDocProperties.
class RvfReader {
public:
    static RvfContent read(QByteArrayView bytes, RVFOptions options);
};
