// An item list in a top-level parent window of the test's own, on the virtual clock: rows of chosen heights
// (whose hitTest answer can be set), every notification as the owner's hook and the parent saw it, and the
// scroll offset at every paint.
#pragma once

#include "controls/item_list_ctrl.h"
#include "os/backend/screen.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace tess::test {

struct TestRow : controls::ListItem {
    explicit TestRow(int h, int hit = 1) : hit(hit) { height = h; }
    int hitTest(int, const RECT&, POINT) override { return hit; }
    void draw(HDC dc, int, const RECT& rect) override {
        FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    int hit;
};

// (code, index, state)
using Note = std::tuple<int, int, int>;

class RecordingList : public controls::ItemListCtrl {
public:
    void preNotify(controls::ItemNotify& record) override {
        hooked.emplace_back(record.code(), record.index, record.state);
    }
    void drawRow(HDC dc, int index, const RECT& rect) override {
        if (paintOffsets.empty() || paintOffsets.back() != scroller().offset.y)
            paintOffsets.push_back(scroller().offset.y);
        ItemListCtrl::drawRow(dc, index, rect);
    }
    std::vector<Note> hooked;
    std::vector<int> paintOffsets;
};

template <class List = RecordingList> struct ListFixture : ::testing::Test {
    static constexpr int kListId = 7;
    MessageRecorder recorder;
    HWND parent = nullptr;
    List list;
    std::vector<Note> parentSaw;

    void SetUp() override {
        const std::u16string cls = recorder.registerClass([this](HWND, UINT msg, WPARAM, LPARAM l) {
            if (msg == WM_NOTIFY) {
                const auto* n = reinterpret_cast<const controls::ItemNotify*>(l);
                parentSaw.emplace_back(n->code(), n->index, n->state);
            }
            return std::optional<LRESULT>{};
        });
        parent = CreateWindowExW(0, cls.c_str(), u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_TRUE(parent);
        ASSERT_TRUE(list.Create(parent, RECT{0, 0, 240, 200}, nullptr, controls::kListStyle, 0,
                                reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kListId))));
        pump();
    }
    void TearDown() override {
        if (list.IsWindow())
            list.DestroyWindow();
        DestroyWindow(parent);
        pump();
    }

    // The bulk-loading pattern of the owners: rows, content size, a repaint.
    void load(const std::vector<int>& heights, int hit = 1) {
        list.removeAllItems();
        for (int h : heights)
            list.addItem(new TestRow(h, hit));
        list.refreshContentSize();
        list.Invalidate(FALSE);
        list.UpdateWindow();
        pump();
    }
    void loadUniform(int n, int h) { load(std::vector<int>(static_cast<std::size_t>(n), h)); }
    void clearNotes() {
        list.hooked.clear();
        parentSaw.clear();
    }
    int offset() const { return list.scroller().offset.y; }
};

} // namespace tess::test
