#pragma once

#include <QtGlobal>

class RtfBuilder;

// Content that can tell an RtfBuilder what it holds as RtfReader would tell it on reading the
// content's RTF, without making those bytes: a copy in this process offers it beside the RTF,
// so that a paste in this process builds from it instead of reading the bytes back.
class RtfEventSource {
public:
    virtual ~RtfEventSource() = default;

    // Whether tell() still gives the content the source stands for; a source whose content
    // went away or changed gives nothing, and the paste takes the RTF (if any) instead.
    virtual bool canTell() const = 0;
    // Calls the builder with the content's events; only when canTell().
    virtual void tell(RtfBuilder& builder) const = 0;
    // About how many runs, pictures and paragraphs the content has, for reserving room.
    virtual qsizetype sizeHint() const { return 0; }
};
