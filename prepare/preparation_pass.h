#pragma once

#include <QList>
#include <QString>

#include <functional>

struct EmbeddedObject;

class QWidget;
class RichEdit;
class RichViewEditor;
class Ui;

// The preparation pass behind RunBtnClick: moves the source document of Editor into the working
// document RE through the clipboard as RTF, and pairs each embedded object of the source with
// the picture the paste made of it, so that restoreEmbeddedObject can put a live object in its
// place.
//
// Every embedded object outside table cells is marked with "°@" beforehand: in front of the
// character that precedes it (at the very start when it is the first character, at the end of
// the previous paragraph when it starts one) where that character and the marker make one text
// item in RE; else -- after a change of format, a picture or another object, or when the
// previous paragraph is a table cell's -- directly in front of the object. So nothing but items
// without text stand between a marker and its object's picture. An object in a table cell is
// not marked and stays a picture (RE's search does not look into cells, and the container is
// not put into a cell), and no later object moves because of it.
//
// RE's search meets the markers in the order of the source; each object is paired with the
// last marker in front of it, any other marker (such as "°@" typed in the source) only deleted
// from RE. The picture behind a marker is replaced only when it is the object's own (the
// object's \result picture), up to the document's last item; any other picture stays.
// Afterwards the markers are removed from Editor; "°@" typed in the source goes with them.
//
// Where the walks of the pass would visit every position of the source, these visit only the
// positions of its embedded objects, which the document knows; the result is the same.
//
// Errors of the editors or the clipboard end the pass where they happen (the busy cursor is
// reset) and travel to the caller; what was done stays done.
class PreparationPass {
public:
    static const QString kObjectMarker; // "°@"
    // How far behind a marker the picture of its object is looked for.
    static constexpr int kLookAhead = 5;

    // restoreEmbeddedObject is called once per paired object, with RE's selection on the
    // picture and the object on the clipboard; it may be empty (the pictures then stay).
    // focusTarget receives the keyboard focus, so that neither editor has it.
    PreparationPass(RichEdit& editor, RichViewEditor& re, Ui& ui, QWidget* focusTarget,
                    std::function<void()> restoreEmbeddedObject = {});

    void run();

    // The steps of run(), for tests.
    // Inserts a marker for every embedded object of Editor; returns the objects' positions
    // after marking, in order.
    QList<int> markEmbeddedObjects();
    // Finds the markers in RE in order, deletes them and calls restoreEmbeddedObject for each
    // object whose own picture follows its marker; returns how many objects were paired with a
    // picture. Without the positions the objects outside table cells are looked for.
    int pairObjectsWithPictures();
    int pairObjectsWithPictures(const QList<int>& objects);
    // Where "°@" stands in Editor, ascending.
    QList<int> markerPositions() const;
    // Removes every "°@" from Editor, or those at the positions given; returns how many.
    int removeMarkers();
    int removeMarkers(const QList<int>& markers);

private:
    bool isInTableCell(int position) const;
    // Where the marker of the object at p goes (before marking).
    int markerPlace(int p, bool afterObject) const;
    // Of the markers in Editor, those RE's search meets.
    QList<int> searchableMarkers(const QList<int>& markers) const;
    int pairObjectsWithPictures(const QList<int>& objects, const QList<int>& markersInEditor);
    bool isOwnPicture(int item, const EmbeddedObject& object) const;

    RichEdit& m_editor;
    RichViewEditor& m_re;
    Ui& m_ui;
    QWidget* m_focusTarget;
    std::function<void()> m_restoreEmbeddedObject;
};
