// Text entry fields that count their limit in Shift_JIS bytes.
#ifndef PELUMO_UI_WINSYS_QT_EDITS_H
#define PELUMO_UI_WINSYS_QT_EDITS_H

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <QValidator>
#include <string>

#include "text/cp932.h"
#include "ui/winsys/winsys.h"

namespace winsys::qt {

// The default limit of an edit field, as long as LimitText was not called.
inline constexpr int kDefaultTextLimit = 30000;

// What may be inserted of `incoming` when `room` bytes are left, by the
// rules of text/cp932.h for a title or name (`multi_line` false) or a body.
// `text` is what the field then shows: the stored form of what was taken,
// so that the field shows what the list will show and a copy will give
// (line breaks in a body as '\n').
struct Admission {
    QString text;
    cp932::Encoded encoded;
};
Admission Admit(QStringView incoming, int room, bool multi_line);

// Bytes that `text` takes when stored, '\n' counting as CR LF when
// `multi_line`.
int ByteLength(QStringView text, bool multi_line);

// Tells the user what became of what they typed, pasted or dropped: the
// message of text/cp932.h beside the field (with a beep when something was
// left out), until the field's next edit. Nothing when it went in whole.
void ShowNotice(QWidget* field, const Admission& admission);
// Takes the message away (the field's next edit); the field's standing tip
// comes back.
void ClearNotice(QWidget* field);
// The tip a control shows whenever no notice stands in its place.
void SetStandingTip(QWidget* control, const QString& tip);
// The message the field shows now, "" when none.
QString NoticeText(const QWidget* field);

// What both kinds of edit keep beside their text: the byte limit, the
// bytes last set with the text they showed as (so that they come back
// unchanged while the field shows that text), and an open input-method
// composition.
class EditState {
public:
    int limit() const { return limit_; }
    // LimitText: 0 or less is the largest limit.
    void Limit(int bytes) { limit_ = bytes > 0 ? bytes : 0x7FFFFFFE; }
    // SetWindowText set `bytes`, which the field shows as `shown`.
    void Set(std::string_view bytes, const QString& shown) {
        set_bytes_.assign(bytes);
        set_text_ = shown;
    }
    // GetWindowText of a field that shows `text` now: the bytes set while
    // it shows their text, else the text as `field` stores it.
    int Get(const QString& text, cp932::Field field, char* buffer, int n) const;

    bool composing() const { return !preedit_.isEmpty(); }
    const QString& preedit() const { return preedit_; }
    void Compose(const QString& preedit) { preedit_ = preedit; }

private:
    int limit_ = kDefaultTextLimit;
    std::string set_bytes_;
    QString set_text_;
    QString preedit_;  // the input method's open composition
};

// A single-line edit. Every change, whatever brought it (typing, pasting,
// dropping, an input method), passes Admit. GetWindowText gives back the
// bytes of the last SetWindowText as they were (bytes that are not valid
// Shift_JIS among them) for as long as the field shows their text
// unchanged.
class LineEdit final : public QLineEdit, public Edit {
public:
    explicit LineEdit(QWidget* parent);

    void SetWindowText(std::string_view text) override;
    int GetWindowText(char* buffer, int n) const override;
    void LimitText(int bytes) override;
    void SetFocus() override;

    bool composing() const { return state_.composing(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    class Limiter final : public QValidator {
    public:
        explicit Limiter(LineEdit* edit) : QValidator(edit), edit_(edit) {}
        State validate(QString& input, int& pos) const override { return edit_->Check(input, pos); }

    private:
        LineEdit* edit_;
    };

    QValidator::State Check(QString& input, int& pos);

    EditState state_;
    QString accepted_;  // the text as last checked
    bool programmatic_ = false;
};

// A multi-line edit that wraps at its right edge, has no scroll bars and
// leaves the Enter key to the dialog. Line breaks are CR LF in its bytes.
// Set bytes come back unchanged as in LineEdit.
class MultiLineEdit final : public QPlainTextEdit, public Edit {
public:
    explicit MultiLineEdit(QWidget* parent);

    void SetWindowText(std::string_view text) override;
    int GetWindowText(char* buffer, int n) const override;
    void LimitText(int bytes) override;
    void SetFocus() override;

    bool composing() const { return state_.composing(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    int Room(const QTextCursor& cursor) const;  // bytes left, counting the selection as free
    void InsertChecked(const QString& text);

    EditState state_;
    bool inserting_ = false;
    QString inserted_;  // the text as the last checked insertion left it
};

// Commits an open input-method composition of `field` (whose preedit text
// is `preedit`): the platform's input context first, else directly.
void CommitComposition(QWidget* field, const QString& preedit);

// Copies stored bytes into an n-byte buffer as GetWindowText promises:
// at most n - 1 bytes (sjis::fit), then a zero.
int CopyOut(const std::string& bytes, char* buffer, int n);

}  // namespace winsys::qt

#endif
