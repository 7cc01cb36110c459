#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;
class RichEdit;
class RichViewEditor;
class Ui;

// The preparation pass behind RunBtnClick: moves the source document of Editor into the working
// document RE through the clipboard as RTF, and pairs each embedded object of the source with
// the picture the paste made of it, so that restoreEmbeddedObject can put a live object in its
// place.
//
// Every embedded object is marked with "°@" beforehand: in front of the character that precedes
// it (at the very start when it is the first character) -- or, when that character is itself
// an embedded object, directly in front of the object, so that objects standing side by side
// each get a marker of their own and keep their own pictures. Objects and markers are paired
// by order. Afterwards the markers are removed from Editor; the markers found in RE are deleted
// there. "°@" typed in the source counts as a marker like any other.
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
    // Finds the markers in RE for the objects of Editor in order, deletes them and calls
    // restoreEmbeddedObject for each object whose picture follows its marker; returns how many
    // objects were paired with a picture. Without the positions the objects are looked for.
    int pairObjectsWithPictures();
    int pairObjectsWithPictures(const QList<int>& objects);
    // Where "°@" stands in Editor, ascending.
    QList<int> markerPositions() const;
    // Removes every "°@" from Editor, or those at the positions given; returns how many.
    int removeMarkers();
    int removeMarkers(const QList<int>& markers);

private:
    RichEdit& m_editor;
    RichViewEditor& m_re;
    Ui& m_ui;
    QWidget* m_focusTarget;
    std::function<void()> m_restoreEmbeddedObject;
};
