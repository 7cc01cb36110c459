#pragma once

#include <memory>

class QMimeData;
class QTextDocument;

// What a paste into the source editor brings. The rich edit control takes RTF before anything
// else a copy offers; Qt's own road would take HTML, which has no place for embedded objects
// (a pasted formula vanished), or the plain text of the editor's own copies.
namespace SourcePaste {

// The pasted content as the editor reads a file: from the events of a copy made in this
// process, else from the first RTF the data holds. Null when it holds no RTF.
std::unique_ptr<QTextDocument> documentOf(const QMimeData& data);

// Gives every picture of `pasted` its resource in `target` under a name of its own there, so
// that `pasted` can go into `target` as a fragment: resources do not travel with fragments,
// and the reader names the pictures of every document alike.
void adoptPictures(QTextDocument& pasted, QTextDocument& target);

} // namespace SourcePaste
