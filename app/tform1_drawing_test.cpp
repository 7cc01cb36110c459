// The sample document as the user first sees it, drawn offscreen: every object stands in its own
// line, on the baseline, and covers nothing of the line above it, in the source editor right
// after loading and in RE right after the preparation.
#include "app/shown_main_window.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/rtf/embedded_object.h"
#include "platform/testsupport/test_paths.h"
#include "platform/ui/scripted_ui.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextObjectInterface>

#include <gtest/gtest.h>

namespace {

// Passes every call on to the editor's own painter and notes where it draws.
class RecordingPainter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    RecordingPainter(QObject* real, QObject* parent) : QObject(parent), m_real(qobject_cast<QTextObjectInterface*>(real)) {}

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override
    {
        return m_real->intrinsicSize(document, position, format);
    }
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override
    {
        drawn.append({position, rect});
        m_real->drawObject(painter, rect, document, position, format);
    }

    struct Drawn {
        int position;
        QRectF rect;
    };
    QList<Drawn> drawn;

private:
    QTextObjectInterface* m_real;
};

// The sample document opened in the program.
class SampleDrawing : public ShownMainWindow {
protected:
    void SetUp() override
    {
        ShownMainWindow::SetUp();
        if (HasFatalFailure())
            return;
        form().resize(760, 900);
        m_ui.openAnswers.push_back(testpaths::sourceDir() + QStringLiteral("/data/sample/aufgaben_beispiel.rtf"));
        form().WordBtnClick();
        ASSERT_EQ(errors(), QStringList());
    }
};

TEST_F(SampleDrawing, TheSourceEditorDrawsEachObjectInsideItsOwnLineFromTheFirstPaint)
{
    RichEdit& editor = *form().Editor;
    QTextDocument* document = editor.document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // Wrapped after the load, before anything could lay the document out again.
    auto* recorder = new RecordingPainter(dynamic_cast<QObject*>(layout->handlerForObject(kEmbeddedObjectFormatType)),
                                          &editor);
    layout->registerHandler(kEmbeddedObjectFormatType, recorder);
    editor.viewport()->grab();
    ASSERT_FALSE(recorder->drawn.isEmpty());
    for (const RecordingPainter::Drawn& object : recorder->drawn) {
        SCOPED_TRACE(object.position);
        const QTextBlock block = document->findBlock(object.position);
        const QTextLine line = block.layout()->lineForTextPosition(object.position - block.position());
        ASSERT_TRUE(line.isValid());
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const qreal lineTop = origin.y() + line.y();
        const qreal baseline = lineTop + line.ascent();
        EXPECT_GE(object.rect.top(), lineTop - 0.5) << "reaches into the line above";
        EXPECT_NEAR(object.rect.bottom(), baseline, 1.0) << "not on the baseline";
        EXPECT_GE(object.rect.height(), 1.0);
    }
}

TEST_F(SampleDrawing, REPutsTheFormulaOnItsLineWithoutCoveringTheLineAbove)
{
    form().RunBtnClick();
    ASSERT_EQ(errors(), QStringList());
    RichViewEdit& re = *form().RE;
    QApplication::processEvents(); // the controls follow the layout after the events
    re.viewport()->grab();
    int checked = 0;
    for (int i = 1; i < re.itemCount(); ++i) {
        if (re.itemStyle(i) != rvsComponent)
            continue;
        SCOPED_TRACE(i);
        const RichItem& item = re.document().item(i);
        ASSERT_TRUE(item.control && item.control->widget());
        const QRect control = item.control->widget()->geometry();
        // The caret behind the text in front of the object stands on the object's line; the
        // caret at the end of the paragraph before stands on the line above.
        re.selectRange(i - 1, re.offsetAfter(i - 1), i - 1, re.offsetAfter(i - 1));
        const QRect own = re.caretRect();
        int above = i - 1;
        while (above > 0 && !re.document().item(above).paragraphStart)
            --above;
        ASSERT_GT(above, 0);
        re.selectRange(above - 1, re.offsetAfter(above - 1), above - 1, re.offsetAfter(above - 1));
        const QRect previous = re.caretRect();
        EXPECT_GT(control.top(), previous.bottom()) << "covers the line above";
        EXPECT_LE(control.bottom(), own.bottom()) << "reaches below its line's text";
        EXPECT_GE(control.bottom(), own.bottom() - own.height() / 2) << "stands above the baseline";
        ++checked;
    }
    EXPECT_GE(checked, 1);
}

TEST_F(ShownMainWindow, TheWindowShowsTheProgramsOwnIcon)
{
    const QIcon icon = form().windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage pixels = icon.pixmap(64, 64).toImage();
    ASSERT_EQ(pixels.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(pixels.pixel(0, 0)), 0) << "the corners stay transparent";
    EXPECT_EQ(QColor(pixels.pixel(20, 27)), QColor(0x9f, 0xb4, 0xe0)) << "a line of the task sheet";
}

} // namespace

#include "tform1_drawing_test.moc"
