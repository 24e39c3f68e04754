// Text entry fields that count their limit in Shift_JIS bytes.
#ifndef PELUMO_UI_WINSYS_QT_EDITS_H
#define PELUMO_UI_WINSYS_QT_EDITS_H

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QValidator>

#include "ui/winsys/winsys.h"

namespace winsys::qt {

// The default limit of an edit field, as long as LimitText was not called.
inline constexpr int kDefaultTextLimit = 30000;

// What may be inserted of `incoming` when `room` bytes are left. Characters
// are taken in order; one that does not fit whole, or that Shift_JIS cannot
// hold, is left out. In a multi-line field each line break (CR LF, LF or CR)
// becomes '\n' and counts as the two bytes CR LF; a single-line field takes
// `incoming` up to its first line break.
struct Admission {
    QString text;
    bool unencodable = false;  // a character was left out for its code
    bool too_long = false;     // a character was left out for the limit
};
Admission Admit(QStringView incoming, int room, bool multi_line);

// Bytes that `text` takes in Shift_JIS, '\n' counting as CR LF when
// `multi_line`. A character the code page cannot hold counts as one.
int ByteLength(QStringView text, bool multi_line);

// Tells the user why a character was refused: a beep and a tool tip.
void ShowRefusal(QWidget* field, const Admission& admission);

// A single-line edit. Every change, whatever brought it (typing, pasting,
// dropping, an input method), passes the limit check.
class LineEdit final : public QLineEdit, public Edit {
public:
    explicit LineEdit(QWidget* parent);

    void SetWindowText(std::string_view text) override;
    int GetWindowText(char* buffer, int n) const override;
    void LimitText(int bytes) override;
    void SetFocus() override;

    bool composing() const { return !preedit_.isEmpty(); }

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

    int limit_ = kDefaultTextLimit;
    QString accepted_;  // the text as last checked
    QString preedit_;   // the input method's open composition
    bool programmatic_ = false;
};

// A multi-line edit that wraps at its right edge, has no scroll bars and
// leaves the Enter key to the dialog. Line breaks are CR LF in its bytes.
class MultiLineEdit final : public QPlainTextEdit, public Edit {
public:
    explicit MultiLineEdit(QWidget* parent);

    void SetWindowText(std::string_view text) override;
    int GetWindowText(char* buffer, int n) const override;
    void LimitText(int bytes) override;
    void SetFocus() override;

    bool composing() const { return !preedit_.isEmpty(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    int Room() const;  // bytes left, counting the selection as free
    void InsertChecked(const QString& text);

    int limit_ = kDefaultTextLimit;
    QString preedit_;
};

// Commits an open input-method composition of `field` (whose preedit text
// is `preedit`): the platform's input context first, else directly.
void CommitComposition(QWidget* field, const QString& preedit);

// Copies Shift_JIS bytes into an n-byte buffer as GetWindowText promises.
int CopyOut(const std::string& bytes, char* buffer, int n);

}  // namespace winsys::qt

#endif
