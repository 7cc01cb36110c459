#pragma once

#include "platform/richview/rich_document.h"
#include "platform/richview/rv_style.h"
#include "platform/richview/rvf_format.h"

#include <QByteArray>

// Writes a rich document with its style sheet in the document's own format (rvf_format.h).
// What goes in follows the options: text styles (rvfoSaveTextStyles), paragraph and list styles
// (rvfoSaveParaStyles), document properties (rvfoSaveDocProperties), the bytes of pictures
// (rvfoSavePicturesBody) and the streamed properties of controls (rvfoSaveControlsBody). The
// format is always binary; rvfoSaveBinary is accepted for that. Throws PlatformError when a
// control fails to stream its properties.
class RvfWriter {
public:
    static QByteArray write(const RichDocument& document, const RVStyle& style, RVFOptions options);
};
