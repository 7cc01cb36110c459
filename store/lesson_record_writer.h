#pragma once

#include "platform/ui/date_time.h"
#include "store/date_time_round_trip.h"

#include <QString>

#include <functional>

class ClientDataSet;
class DataField;
class RichViewEditor;
class Ui;

// Stores the task/solution pair that the splitter left in REL and RER as one lesson record of
// QDX, keyed by the lesson time stamp (Clausur = the zero date-time, Lesson = LessonTime,
// Indent = "L"): a record with that key is updated, otherwise one is inserted. The bodies go in
// only for modified editors, in the editor's own format.
//
// Everything is borrowed and must outlive the writer. "Now" is read from the clock anew at
// every use and, like the time stamp, passed through the date-time text conversion with the
// given formats, so it keeps whole seconds.
class LessonRecordWriter {
public:
    LessonRecordWriter(ClientDataSet& QDX, Ui& ui, const DateTimeFormats& formats, const Clock& clock);

    // A failure between the start of the insertion or edit and its post shows "Can not Insert
    // Lesson" or "Can not Update Lesson" and cancels the record, so no half-filled record is
    // ever posted later. The time stamp's text conversion and the locate are not caught: their
    // errors (a closed table among them) pass on. True when the record was posted.
    bool StoreLesson(TDateTime StartTime, int TaskNumber, const QString& userText, const QString& subjectText,
        RichViewEditor& REL, RichViewEditor& RER);

    // For a modified editor: deletes its unused styles and assigns its whole document, in the
    // own format under the editor's RVFOptions, to the blob field. An unmodified editor leaves
    // the field as it is. The modified flag stays.
    static void StoreEditorDocument(RichViewEditor& editor, DataField& field);

    // Runs the assignment, and once more when it fails: only a failure of the second attempt
    // passes on (the assignments of Int1 and Int2).
    static void assignGuarded(const std::function<void()>& assign);

    // The time stamp of the last pair: StartTime + TaskNumber / 10000 days, in whole seconds.
    TDateTime LessonTime = 0.0;

private:
    TDateTime now() const;
    bool updateRecord(
        const QString& userText, const QString& subjectText, RichViewEditor& REL, RichViewEditor& RER);
    bool insertRecord(
        const QString& userText, const QString& subjectText, RichViewEditor& REL, RichViewEditor& RER);

    ClientDataSet& m_QDX;
    Ui& m_ui;
    const DateTimeFormats& m_formats;
    const Clock& m_clock;
    DateTimeRoundTrip m_roundTrip;
};
