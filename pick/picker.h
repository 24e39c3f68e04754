// The picker's window: a filter field over a list of every word of every
// category (category, title, body), best matches first.
//
// Up, Down, Page Up and Page Down move in the list while the field keeps
// the keyboard; Enter or a double-click chooses the current word, Escape
// or the window losing the focus ends the picker with nothing chosen. The
// window only reports the choice; what becomes of it is the caller's.
#ifndef PELUMO_PICK_PICKER_H
#define PELUMO_PICK_PICKER_H

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "pick/words.h"

class QLabel;
class QLineEdit;
class QTreeView;

namespace pick {

class WordsModel;

class Picker : public QWidget {
    Q_OBJECT

public:
    explicit Picker(Words words, QWidget* parent = nullptr);
    ~Picker() override;

    // The list's rows in their order, as indexes into the words given.
    int RowCount() const;
    uint32_t WordAt(int row) const;
    // The list's current row (-1: none).
    int CurrentRow() const;

    // Shows `text` in place of the list's hint line (for example what
    // became of the choice).
    void Say(const QString& text);
    // The hint line shown while the list has words: what Enter does.
    void SetHint(const QString& text);

    // The body of word `index` (into the words given) as a copy puts it on
    // the clipboard: the stored text in Unicode, each stored line break
    // (CR LF) as a line feed.
    QString TextOf(uint32_t index) const;

signals:
    // The person chose word `index` (into the words given).
    void Chosen(uint32_t index);
    // The picker ended with nothing chosen.
    void Cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Filter(const QString& text);
    void ChooseCurrent();

    std::unique_ptr<WordsModel> model_;
    QLineEdit* filter_ = nullptr;
    QTreeView* list_ = nullptr;
    QLabel* hint_ = nullptr;
    QString hint_text_;
    bool was_active_ = false;
    bool ended_ = false;
};

}  // namespace pick

#endif
