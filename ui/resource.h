// Resource numbers: dialog templates, controls, icon, strings, menu ids.
#ifndef PELUMO_UI_RESOURCE_H
#define PELUMO_UI_RESOURCE_H

#include <cstdint>

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_PELUMO_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_ADD_CATEGORY = 129;
inline constexpr int IDD_EDIT_CATEGORY = 130;
inline constexpr int IDD_ADD_WORD = 131;
inline constexpr int IDD_EDIT_WORD = 132;

// Also the OK number, so without a Clicked entry in the command table Dialog::DispatchCommand
// hands it to OnOK.
inline constexpr int IDC_CLOSE = 1;  // the main dialog's OK command
inline constexpr int IDC_CATEGORY_ADD = 3;
inline constexpr int IDC_CATEGORY_EDIT = 4;
inline constexpr int IDC_CATEGORY_DELETE = 5;
inline constexpr int IDC_WORD_ADD = 6;
inline constexpr int IDC_WORD_EDIT = 7;
inline constexpr int IDC_WORD_DELETE = 8;
inline constexpr int IDC_COPY_BODY = 9;
inline constexpr int IDC_WORD_LIST = 1001;
inline constexpr int IDC_CATEGORY_COMBO = 1010;
inline constexpr int IDC_NAME_EDIT = 1012;
inline constexpr int IDC_TITLE_EDIT = 1013;
inline constexpr int IDC_BODY_EDIT = 1014;
// Shared by labels, group boxes and the About icon, so it cannot single out one control; a control
// that code must reach needs a number of its own.
inline constexpr int IDC_STATIC = -1;

// Typed like the id that OnSysCommand takes, unlike the int control numbers.
inline constexpr uint32_t IDM_ABOUTBOX = 0x0010;

#endif
