#!/usr/bin/env python3
"""Writes ui/texts.h: the program's Japanese texts as Shift_JIS (code page
932) byte strings, each with its readable form in a comment.

Run from the repository root after changing the table below:
    python3 scripts/gen_texts.py
An argument names another file to write (the tests compare it with
ui/texts.h).
"""
import sys

TEXTS = [
    # Dialog templates
    ("kFontName", "ＭＳ Ｐゴシック"),
    ("kCaptionMain", "PELUMO"),
    ("kTextClose", "閉じる"),
    ("kTextAdd", "追加"),
    ("kTextEdit", "編集"),
    ("kTextDelete", "削除"),
    ("kTextCopyButton", "クリップボード\nコピー"),
    ("kTextCategoryGroup", "分類"),
    ("kTextCategoryLabel", "分類名"),
    ("kTextTitleHeading", "タイトル"),
    ("kTextBodyHeading", "本文"),
    ("kTextWordGroup", "単語"),
    ("kCaptionAbout", "PELUMOのﾊﾞｰｼﾞｮﾝ情報"),
    ("kTextOk", "OK"),
    ("kTextCancel", "ｷｬﾝｾﾙ"),
    ("kTextNewCategoryName", "新しい分類名"),
    # What a screen reader calls the controls whose text alone does not say
    ("kNameCategoryAdd", "分類を追加"),
    ("kNameCategoryEdit", "分類を編集"),
    ("kNameCategoryDelete", "分類を削除"),
    ("kNameWordAdd", "単語を追加"),
    ("kNameWordEdit", "単語を編集"),
    ("kNameWordDelete", "単語を削除"),
    ("kNameCopyBody", "本文をクリップボードにコピー"),
    ("kNameWordList", "単語の一覧"),
    # String 101: the system-menu item
    ("kStringAboutBox", "PELUMO のﾊﾞｰｼﾞｮﾝ情報(&A)..."),
    # Captions of owned message boxes and entry dialogs
    ("kCaptionCategoryAdd", "分類追加"),
    ("kCaptionCategoryEdit", "分類編集"),
    ("kCaptionCategoryDelete", "分類削除"),
    ("kCaptionWordAdd", "単語追加"),
    ("kCaptionWordEdit", "単語編集"),
    ("kCaptionWordDelete", "単語削除"),
    ("kCaptionConfirm", "確認"),
    ("kCaptionClipboard", "クリップボード"),
    # Messages
    ("kMsgCannotOpenOrCreate", "VEKファイルを作成、またはオープンできませんでした"),
    ("kMsgCannotOpen", "VEKファイルをオープンできませんでした。"),
    ("kMsgCannotOpenShort", "VEKファイルをオープンできませんでした"),
    ("kMsgComboRefreshFailed", "コンボボックスが更新できませんでした。"),
    ("kMsgListRefreshFailed", "リストボックスが更新できませんでした。"),
    ("kMsgCategoryAddFailed", "分類が追加できませんでした。"),
    ("kMsgCategoryEditFailed", "分類が編集できませんでした。"),
    ("kMsgCategoryDeleteFailed", "分類が削除できませんでした。"),
    ("kMsgConfirmCategoryDelete", "選択された分類を削除します。"),
    ("kMsgWordAddFailed", "単語が追加できませんでした。"),
    ("kMsgWordEditFailed", "単語が編集できませんでした。"),
    ("kMsgWordDeleteFailed", "単語が削除できませんでした。"),
    ("kMsgConfirmWordDelete", "選択された単語を削除します。"),
    # The detail of the delete confirmations: what goes
    ("kDetailWordDelete", "削除する単語: 「"),
    ("kDetailCategoryDelete", "削除する分類: 「"),
    ("kDetailNameEnd", "」"),
    ("kDetailWordsGoBefore", "この分類の単語 "),
    ("kDetailWordsGoAfter", " 件もいっしょに削除されます。"),
    ("kDetailNoWords", "この分類に単語はありません。"),
    ("kMsgCopyFailed", "クリップボードにコピーできませんでした。"),
    ("kMsgCopied", "クリップボードにコピーしました。"),
    # Messages about changes by other programs and damaged files
    ("kMsgChangedElsewhere", "VEKファイルが他のプログラムによって変更されました。一覧を最新の状態に更新しました。"),
    ("kMsgFileDamaged", "VEKファイルの一部が読み込めませんでした。ファイルが壊れている可能性があります。読み込めた分だけを表示します。"),
    # Why the data file could be neither opened nor created: the detail of
    # the start-up alert, under the file's full path
    ("kReasonCannotCreate", "このフォルダーにはファイルを作成できません。フォルダーに書き込む権限があるか確かめてください。"),
    ("kReasonCannotAccess", "ファイルを読み書きする権限がありません。ファイルの権限を確かめてください。"),
    ("kReasonNotDataFile", "PELUMOのデータファイルではありません。別の種類のファイルが同じ名前で置かれています。このファイルの名前を変えるか、別のフォルダーで起動してください。"),
    ("kReasonDamaged", "ファイルが途中で切れているか、壊れています。バックアップがあれば、それと置き換えてください。"),
    ("kReasonDirectory", "同じ名前のフォルダーがあります。このフォルダーの名前を変えるか、別のフォルダーで起動してください。"),
    ("kReasonDanglingLink", "この名前はシンボリックリンクですが、リンク先のファイルがありません。リンク先を確かめるか、リンクを取り除いてください。"),
    ("kReasonBusy", "ほかのプログラムがファイルを書き換えています。しばらくしてから、もう一度起動してください。"),
    ("kReasonReadFailed", "ファイルを読み込めませんでした（読み込みエラー）。"),
    # Why a command could not change or read the data file: the detail of
    # its box or alert, one per cause
    ("kCauseLockHeld", "ほかのプログラムがファイルを書き換えています。しばらくしてから、もう一度お試しください。"),
    ("kCauseDiskFull", "ディスクに空きがありません。空きを作ってから、もう一度お試しください。"),
    ("kCauseNoPermission", "ファイルを読み書きする権限がありません。ファイルとフォルダーの権限を確かめてください。"),
    ("kCauseReadOnly", "ファイルまたはファイルシステムが読み取り専用です。"),
    ("kCauseTooLarge", "ファイルがこの形式で扱える大きさを超えます。"),
    ("kCauseNotRegular", "同じ名前で、ファイルではないもの（フォルダーなど）が置かれています。"),
    ("kCauseMissing", "ファイルがありません。ほかのプログラムが移動または削除した可能性があります。"),
    ("kCauseNotStore", "PELUMOのデータファイルではありません。"),
    ("kCauseDamaged", "ファイルが途中で切れているか、壊れています。"),
    ("kCauseIo", "ファイルの読み書きでエラーが起きました。"),
    # The empty word list's hint, and the body field's tip
    ("kHintNoCategory", "まず分類の「追加」で分類を作ってください"),
    ("kHintNoWord", "単語の「追加」で単語を登録してください"),
    ("kTipBody", "Ctrl+Enter で改行します（Enter は OK です）"),
]


def literal(text: str, octal: str = "") -> str:
    """A C string literal holding `text` as Shift_JIS bytes: line breaks,
    quotes and backslashes escaped with a backslash, other bytes outside
    printable ASCII as octal escapes. The bytes of the characters in `octal`
    are written as octal escapes whatever they are."""
    out = []
    for b in text.encode("cp932"):
        if chr(b) in octal:
            out.append("\\%03o" % b)
        elif b == 0x0A:
            out.append("\\n")
        elif b in (0x22, 0x5C):
            out.append("\\" + chr(b))
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def main() -> None:
    lines = [
        "// Generated by scripts/gen_texts.py: the program's texts as Shift_JIS bytes.",
        "#ifndef PELUMO_UI_TEXTS_H",
        "#define PELUMO_UI_TEXTS_H",
        "",
        "namespace texts {",
        "",
    ]
    for name, text in TEXTS:
        shown = text.replace("\n", "\\n")
        lines.append(f"// {shown}")
        lines.append(f"inline constexpr char {name}[] = {literal(text)};")
    lines += ["", "}  // namespace texts", "", "#endif", ""]
    out = sys.argv[1] if len(sys.argv) > 1 else "ui/texts.h"
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
