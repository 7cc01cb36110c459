/*
 * Answers both selector calls from the unit's viewer alone and ignores the list passed in, so an
 * empty list changes nothing.
 */
#include "help/tqoba_help_selector.h"

#include "help/qoba_help_unit.h"
#include "help/tqoba_help_viewer.h"

namespace {

int htmlHelpViewerIndex()
{
    const TQOBAHelpViewer* viewer = QOBAHelpUnit::viewer();
    return viewer ? viewer->ViewerNumber - 1 : -1;
}

} // namespace

int TQOBAHelpSelector::selectKeyword(const QStringList&) { return htmlHelpViewerIndex(); }

int TQOBAHelpSelector::tableOfContents(const QStringList&) { return htmlHelpViewerIndex(); }
