#pragma once

class QWidget;
class RichViewEditor;
class Ui;

// Replaces RE's selection (the picture item that shows an embedded object) by a live object
// container made from the object on the clipboard: the container becomes an inserted-control
// item (style -5) of RE, one undo step "rvInsertOLE".
//
// REWidget is RE's widget: it takes the focus, and it (or RE's host widget for controls, where
// RE has one) becomes the container's parent control, whose window the object is attached to.
// Nothing happens while RE edits inside a table cell or when the clipboard holds nothing an
// object can be made from. Every failure is swallowed: until RE holds the container it is
// discarded and the picture stays; RE's undo group mode is off again however the call ends. An
// insertion that RE refuses (read-only) discards the container at once and leaves the picture
// selected.
void RestoreEmbeddedObject(RichViewEditor& RE, QWidget* REWidget, Ui& ui);
