// Windows made from dialog templates, tooltip tools, bitmap resources stored
// as device-independent bitmaps, and the shell's open verb.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "win/win_bitmap.h"
#include "win/win_dialog.h"
#include "win/win_resource.h"
#include "win/win_shell.h"
#include "win/win_tooltip.h"

namespace {

// A 5 x 3 bottom-up 24-bit picture: rows padded to 16 bytes, each pixel
// (blue, green, red) = (x, row from the top * 10, 200).
std::vector<std::uint8_t> MakeDib() {
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes make 15, rounded up to 16.
    const int w = 5, h = 3, stride = 16;
    std::vector<std::uint8_t> dib(40 + stride * h, 0xEE);  // padding bytes not zero
    BITMAPINFOHEADER hdr;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biBitCount = 24;
    std::memcpy(dib.data(), &hdr, 40);
    for (int stored = 0; stored < h; ++stored) {
        // The first stored row is the bottom one: stored 0 gives top 2, so its green bytes are 20,
        // and stored 2 gives top 0.
        const int top = h - 1 - stored;
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = dib.data() + 40 + stored * stride + x * 3;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(top * 10);
            p[2] = 200;
        }
    }
    return dib;
}

// Built once and kept for the life of the program, because the resource table below holds raw
// pointers into it.
const std::vector<std::uint8_t>& Dib() {
    static const std::vector<std::uint8_t> dib = MakeDib();
    return dib;
}

// WS_GROUP starts a new group of radio buttons, so 10, 11 and 12 belong together and 13 stands
// alone. Item 30 lacks WS_VISIBLE on purpose for the visibility check.
const PvDialogItem kItems[] = {
    {IDC_STATIC, "STATIC", "Mode:", WS_VISIBLE, 4, 4, 40, 8},
    {10, "BUTTON", "a", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 4, 16, 40, 10},
    {11, "BUTTON", "b", WS_VISIBLE | BS_AUTORADIOBUTTON, 4, 28, 40, 10},
    {12, "BUTTON", "c", WS_VISIBLE | BS_AUTORADIOBUTTON, 4, 40, 40, 10},
    {13, "BUTTON", "d", WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 4, 52, 40, 10},
    {20, "COMBOBOX", "", WS_VISIBLE | CBS_DROPDOWNLIST, 60, 4, 60, 80},
    {30, "BUTTON", "hidden", BS_AUTOCHECKBOX, 60, 20, 60, 10},
    {40, "CustImage", "", WS_VISIBLE, 8, 64, 184, 80},
};
// The 8 after kItems is the number of its entries and has to change together with the array.
const PvDialogResource kDialog = {7, 220, 150, "Microsoft Sans Serif", 8, kItems, 8};

}  // namespace

// Stands between two unnamed namespaces because a function inside one would have internal linkage
// and could not be reached from outside this file.
extern "C" const PvResourceTable* PvResourceTable() {
    // Entry 301 shares the bytes of 300 but claims only 50 of them: the 40-byte header and 10
    // bytes of pixels, where the three rows need 48.
    static const PvDibResource dibs[] = {{300, Dib().data(), Dib().size()},
                                         {301, Dib().data(), 50}};  // cut short
    static const PvStringResource strings[] = {{1, "one"}};
    // The word struct is needed here because the function of the same name hides the type.
    static const struct PvResourceTable table = {strings, 1, nullptr, 0, dibs, 2, &kDialog, 1};
    return &table;
}

namespace {

// A null name makes dlopen return the handle of the running program, so the test acts as the
// module that holds the resources.
HINSTANCE Self() {
    return static_cast<HINSTANCE>(dlopen(nullptr, RTLD_NOW));
}

TEST(DialogTemplate, HoldsExactlyItsControls) {
    ASSERT_EQ(FindDialogResource(Self(), 7), &kDialog);
    EXPECT_EQ(FindDialogResource(Self(), 8), nullptr);
    HWND d = CreateDialogIndirectA(Self(), FindDialogResource(Self(), 7), nullptr);
    ASSERT_NE(d, nullptr);
    // No item has the id 99. Calls on it must fail quietly; the 0 from SendDlgItemMessageA is the
    // same value as the index of a first added string, so it does not by itself tell a missing
    // control.
    EXPECT_EQ(GetDlgItem(d, 99), nullptr);
    EXPECT_FALSE(SetDlgItemTextA(d, 99, "x"));
    EXPECT_EQ(SendDlgItemMessageA(d, 99, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x")), 0);
    HWND list = GetDlgItem(d, 20);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetDlgCtrlID(list), 20);
    EXPECT_EQ(GetParent(list), d);
    EXPECT_EQ(SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Off")), 0);
    // The list holds one string, at index 0, so index 1 is out of range.
    EXPECT_EQ(SendMessageA(list, CB_SETCURSEL, 1, 0), CB_ERR);

    // Visibility and enabling follow the template and later changes.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 30)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, 20)));
    EnableWindow(list, FALSE);
    EXPECT_FALSE(IsWindowEnabled(list));

    // Dialog units become pixels with base units 6 x 13.
    RECT r;
    ASSERT_TRUE(GetWindowRect(GetDlgItem(d, 40), &r));
    // Horizontal units are a quarter of the base width and vertical ones an eighth of the base
    // height: 184 * 6 / 4 = 276 and 80 * 13 / 8 = 130.
    EXPECT_EQ(r.right - r.left, 276);
    EXPECT_EQ(r.bottom - r.top, 130);

    // A radio button checked unchecks the others of its group only.
    CheckDlgButton(d, 13, BST_CHECKED);
    CheckDlgButton(d, 10, BST_CHECKED);
    // Checking 12 clears 10, which is in the same group, but leaves 13, which was checked first
    // and starts a group of its own.
    CheckDlgButton(d, 12, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, 10), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, 12), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, 13), BST_CHECKED);

    // Tooltip windows are owned by the dialog and go with it.
    HWND tips =
        CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, d, nullptr, nullptr, nullptr);
    char text[] = "Pick a mode";
    TOOLINFOA ti;
    // TTF_IDISHWND says that uId holds a window handle and not a number chosen by the caller.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = d;
    ti.uId = reinterpret_cast<UINT_PTR>(list);
    ti.lpszText = text;
    EXPECT_TRUE(SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    ti.uId = 0;  // a missing control: a tool without effect
    EXPECT_TRUE(SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    // The tool with the null handle is counted too, so callers need not test whether a control
    // exists before adding its tip.
    EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
    char got[256] = "";
    TOOLINFOA q;
    q.hwnd = d;
    q.uId = reinterpret_cast<UINT_PTR>(list);
    q.lpszText = got;
    // The length of "Pick a mode" without its terminator; wParam carries the size of the buffer.
    EXPECT_EQ(SendMessageA(tips, TTM_GETTEXTA, sizeof got, reinterpret_cast<LPARAM>(&q)), 11);
    EXPECT_STREQ(got, "Pick a mode");
    // Setting the width returns the previous one, and -1 means that none was set.
    EXPECT_EQ(SendMessageA(tips, TTM_SETMAXTIPWIDTH, 0, 250), -1);
    EXPECT_EQ(SendMessageA(tips, TTM_GETMAXTIPWIDTH, 0, 0), 250);
    EXPECT_EQ(GetWindow(tips, GW_OWNER), d);
    ASSERT_TRUE(DestroyWindow(d));
    EXPECT_FALSE(IsWindow(tips));
    EXPECT_FALSE(IsWindow(list));
}

TEST(BitmapResource, StoredDibLoadsRowsFromTheTopAndReadsBackBitExactly) {
    HBITMAP b = LoadBitmapA(Self(), 300);
    ASSERT_NE(b, nullptr);
    BITMAPINFO bmi;
    // Without a pixel buffer the call only fills in the header, which the later calls reuse to
    // describe the format they want.
    ASSERT_EQ(GetDIBits(nullptr, b, 0, 0, nullptr, &bmi, DIB_RGB_COLORS), 3);
    EXPECT_EQ(bmi.bmiHeader.biWidth, 5);
    EXPECT_EQ(bmi.bmiHeader.biHeight, 3);
    // Read back bottom-up at 24 bits: the stored rows exactly, padding zero.
    std::vector<std::uint8_t> rows(16 * 3, 0xAA);
    ASSERT_EQ(GetDIBits(nullptr, b, 0, 3, rows.data(), &bmi, DIB_RGB_COLORS), 3);
    for (int stored = 0; stored < 3; ++stored)
        for (int i = 0; i < 16; ++i) {
            // Byte 15 of each row is padding. It was stored as 0xEE and must come back as 0, so a
            // plain copy of the stored row would fail here.
            const std::uint8_t expect = i < 15 ? Dib()[40 + stored * 16 + i] : 0;
            ASSERT_EQ(rows[stored * 16 + i], expect) << stored << " " << i;
        }
    // One row at 32 bits from the bottom: row 0 is the picture's bottom row.
    bmi.bmiHeader.biBitCount = 32;
    // At 32 bits a row takes 20 bytes, already a multiple of 4, so there is no padding.
    std::vector<std::uint8_t> row(5 * 4, 0xAA);
    ASSERT_EQ(GetDIBits(nullptr, b, 0, 1, row.data(), &bmi, DIB_RGB_COLORS), 1);
    // Pixel 3 of the bottom row: blue is x = 3, green is row 2 * 10 = 20, red is 200, and the
    // fourth byte is 0.
    EXPECT_EQ(row[4 * 3 + 0], 3);
    EXPECT_EQ(row[4 * 3 + 1], 20);
    EXPECT_EQ(row[4 * 3 + 2], 200);
    EXPECT_EQ(row[4 * 3 + 3], 0);
    DeleteObject(b);
    EXPECT_EQ(LoadBitmapA(Self(), 301), nullptr);  // shorter than its rows
    EXPECT_EQ(LoadBitmapA(Self(), 302), nullptr);
}

// Global because the handler is a plain function pointer and cannot carry state of its own.
std::vector<std::string> g_opened;
// Takes the browser's place, so no test run opens a real one. The address is copied into a string
// and stays readable after the call returns.
BOOL Record(const char* address) {
    g_opened.push_back(address);
    return TRUE;
}

TEST(ShellOpen, OnlyWebAddressesReachTheBrowser) {
    ShellOpenHandler previous = SetShellOpenHandler(&Record);
    struct Case {
        const char* verb;
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"open", "https://patinova.example/documentation", true},
        {"open", "HTTP://example.org/a?b=c", true},
        {nullptr, "http://example.org", true},
        {"open", "file:///etc/passwd", false},
        {"open", "/usr/bin/xterm", false},
        {"open", "https://", false},
        {"open", "https://example.org/a b", false},
        {"open", "https://example.org/\n--help", false},
        {"open", "javascript:alert(1)", false},
        {"edit", "https://example.org", false},
        {"open", nullptr, false},
    };
    for (const Case& c : cases) {
        g_opened.clear();
        const auto result = reinterpret_cast<std::intptr_t>(
            ShellExecuteA(nullptr, c.verb, c.address, nullptr, nullptr, SW_SHOWNORMAL));
        // ShellExecuteA returns a number dressed as a handle: values above 32 mean success, lower
        // ones are error codes.
        EXPECT_EQ(result > 32, c.opened) << (c.address ? c.address : "(null)");
        // A refused address must not reach the handler at all; an error result alone would not
        // show that.
        EXPECT_EQ(g_opened.size(), c.opened ? 1u : 0u) << (c.address ? c.address : "(null)");
    }
    // The handler is shared by the whole process, so the previous one is put back for whatever
    // runs next.
    SetShellOpenHandler(previous);
}

}  // namespace
