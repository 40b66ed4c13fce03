#include "menu/pull_menu.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "strings/cp437.h"
#include "strings/string_helpers.h"

namespace depot {

namespace {

constexpr int ATTR_SELECTED = 7;
constexpr int ATTR_PLAIN = 112;
constexpr std::string_view SEPARATOR_LEFT = "╟"_cp;
constexpr std::string_view SEPARATOR_LINE = "─"_cp;
constexpr std::string_view SEPARATOR_RIGHT = "╢"_cp;

struct Title {
  std::string text;
  int col = 1;
};

// The titles are the runs of non-blanks; a bar that does not begin with a blank still has its
// first word as a title.
std::vector<Title> findTitles(std::string_view bar) {
  std::vector<Title> titles;
  std::size_t at = 0;
  while ((at = bar.find_first_not_of(' ', at)) != std::string_view::npos) {
    const std::size_t end = std::min(bar.find(' ', at), bar.size());
    titles.push_back({std::string(bar.substr(at, end - at)), static_cast<int>(at) + 1});
    at = end;
  }
  return titles;
}

// Every item is followed by '#'; a last item without one still counts.
std::vector<std::string> splitItems(std::string_view list) {
  std::vector<std::string> items;
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t end = std::min(list.find('#', at), list.size());
    items.emplace_back(list.substr(at, end - at));
    at = end + 1;
  }
  return items;
}

struct Box {
  int col = 1;
  int width = 2;
  int height = 2;
};

struct Menu {
  Title title;
  std::vector<std::string> items;
  std::string itemKeys;  // first character of every item, lower case; NUL for an empty item
  Box box;

  int count() const { return static_cast<int>(items.size()); }
  bool isSeparator(int p) const { return items[static_cast<std::size_t>(p - 1)] == "-"; }
};

Menu makeMenu(const Title& title, std::string_view list) {
  Menu menu{title, splitItems(list), {}, {}};
  std::size_t longest = 0;
  for (const std::string& item : menu.items) {
    menu.itemKeys += item.empty() ? '\0' : toLower(item.substr(0, 1))[0];
    longest = std::max(longest, item.size());
  }
  menu.box.width = static_cast<int>(longest) + 2 * MENU_MARGIN;
  menu.box.height = menu.count() + 2;
  // A title near either edge of the screen keeps its box on the screen.
  menu.box.col =
      std::clamp(title.col - MENU_MARGIN, 1, std::max(1, SCREEN_COLS - menu.box.width + 1));
  return menu;
}

// The screen under the open box, given back when the box closes or an exception passes through,
// so that the region stack stays balanced.
class SavedRegion {
 public:
  SavedRegion(Console& console, RegionStack& regions, const Box& box)
      : console_(console), regions_(regions), box_(box) {
    regions_.saveRegion(console_, box_.col, 2, box_.width, box_.height);
  }
  SavedRegion(const SavedRegion&) = delete;
  SavedRegion& operator=(const SavedRegion&) = delete;
  ~SavedRegion() {
    try {
      restore();
    } catch (...) {
      // Already unwinding or closing: the stack fault it would report is not this box's.
    }
  }
  void restore() {
    if (!saved_)
      return;
    saved_ = false;
    regions_.restoreRegion(console_, box_.col, 2, box_.width, box_.height);
  }

 private:
  Console& console_;
  RegionStack& regions_;
  Box box_;
  bool saved_ = true;
};

class OpenMenu {
 public:
  OpenMenu(Console& console, RegionStack& regions, std::string_view bar,
           const std::vector<std::string>& items)
      : console_(console), regions_(regions), bar_(bar) {
    // A title without an item list cannot be opened.
    const std::vector<Title> titles = findTitles(bar);
    for (std::size_t k = 0; k < titles.size() && k < items.size(); ++k) {
      menus_.push_back(makeMenu(titles[k], items[k]));
      titleKeys_ += menus_.back().title.text[0];
    }
    if (menus_.empty())
      throw std::logic_error("menu: no title with an item list");
  }

  MenuChoice run(std::string_view exitScanCodes) {
    console_.printAt(1, 1, bar_, ATTR_PLAIN);
    switchTo(1);
    for (;;) {
      const Key key = console_.waitKey();
      if (key.extended) {
        if (containsChar(exitScanCodes, key.ch))
          return close(key.ch);
        if (key.ch == SCAN_RIGHT)
          switchTo(m_ % count() + 1);
        if (key.ch == SCAN_LEFT)
          switchTo(m_ == 1 ? count() : m_ - 1);
        if (key.ch == SCAN_DOWN)
          step(1);
        if (key.ch == SCAN_UP)
          step(-1);
        continue;
      }
      if (key.ch == KEY_RET || key.ch == KEY_ESC)
        return close(key.ch);
      if (key.ch == '\0')
        continue;
      if (const auto at = menu().itemKeys.find(key.ch); at != std::string::npos) {
        p_ = static_cast<int>(at) + 1;
        return close(key.ch);
      }
      if (const auto at = titleKeys_.find(key.ch); at != std::string::npos) {
        switchTo(static_cast<int>(at) + 1);
      }
    }
  }

 private:
  int count() const { return static_cast<int>(menus_.size()); }
  const Menu& menu() const { return menus_[static_cast<std::size_t>(m_ - 1)]; }

  void drawTitle(int k, int attr) {
    const Title& title = menus_[static_cast<std::size_t>(k - 1)].title;
    if (title.col > 1) {
      console_.printAt(title.col - 1, 1, " " + title.text + " ", attr);
    } else {
      console_.printAt(1, 1, title.text + " ", attr);
    }
  }

  void drawItem(int p, int attr) {
    if (p < 1)
      return;
    const Menu& open = menu();
    const std::string& item = open.items[static_cast<std::size_t>(p - 1)];
    console_.printAt(open.box.col + 1, p + 2, padRight("  " + item + "  ", open.box.width - 2),
                     attr);
  }

  void drawBox() {
    const Menu& open = menu();
    const Box& box = open.box;
    drawWindow(console_, box.col, 2, box.width, box.height, ATTR_PLAIN, FRAME_DOUBLE_SIDES);
    const std::string separator =
        std::string(SEPARATOR_LEFT) +
        std::string(static_cast<std::size_t>(box.width - 2), SEPARATOR_LINE[0]) +
        std::string(SEPARATOR_RIGHT);
    for (int i = 1; i <= open.count(); ++i) {
      if (open.isSeparator(i)) {
        console_.printAt(box.col, i + 2, separator, ATTR_PLAIN);
      } else {
        console_.printAt(box.col + MENU_MARGIN, i + 2, open.items[static_cast<std::size_t>(i - 1)],
                         ATTR_PLAIN);
      }
    }
  }

  // Also when k is the open menu: it is redrawn with its first item selected.
  void switchTo(int k) {
    if (saved_) {
      saved_.reset();
      drawTitle(m_, ATTR_PLAIN);
    }
    m_ = k;
    drawTitle(m_, ATTR_SELECTED);
    saved_.emplace(console_, regions_, menu().box);
    drawBox();
    p_ = 0;
    if (menu().count() > 0) {
      p_ = 1;
      if (menu().isSeparator(1))
        p_ = next(1, 1);
      drawItem(p_, ATTR_SELECTED);
    }
  }

  // The position after p in direction dir, wrapping and passing over separators; p itself when
  // every other item is a separator.
  int next(int p, int dir) const {
    const int n = menu().count();
    int q = p;
    for (int tries = 0; tries < n; ++tries) {
      q = (q - 1 + dir + n) % n + 1;
      if (!menu().isSeparator(q))
        return q;
    }
    return p;
  }

  void step(int dir) {
    if (p_ < 1)
      return;
    const int q = p_;
    p_ = next(p_, dir);
    drawItem(q, ATTR_PLAIN);
    drawItem(p_, ATTR_SELECTED);
  }

  MenuChoice close(char key) {
    console_.printAt(1, 1, bar_, ATTR_PLAIN);
    saved_->restore();
    int separators = 0;
    for (int i = 1; i <= p_; ++i)
      separators += menu().isSeparator(i) ? 1 : 0;
    return MenuChoice{m_, p_ - separators, key};
  }

  Console& console_;
  RegionStack& regions_;
  std::string_view bar_;
  std::vector<Menu> menus_;
  std::string titleKeys_;
  int m_ = 1;
  int p_ = 0;
  std::optional<SavedRegion> saved_;
};

}  // namespace

MenuChoice runMenu(Console& console, RegionStack& regions, std::string_view bar,
                   const std::vector<std::string>& items, std::string_view exitScanCodes) {
  return OpenMenu(console, regions, bar, items).run(exitScanCodes);
}

}  // namespace depot
