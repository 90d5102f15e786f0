#include "host/window/command_state.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

const char CheckProperty[] = "ovCheck";

// A dash in the mark's place: the partly-checked mark of a menu entry.
QIcon partlyCheckedIcon() {
  static QIcon icon = [] {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(4, 7, 8, 2, Qt::black);
    return QIcon(pixmap);
  }();
  return icon;
}

// A menu draws a radio mark for the actions of an exclusive group: each
// radio command gets a group of its own, so marks never clear each other.
void setRadio(QAction* action, bool radio) {
  QActionGroup* group = action->actionGroup();
  if (radio && group == nullptr) {
    group = new QActionGroup(action);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    group->addAction(action);
  } else if (!radio && group != nullptr && group->parent() == action) {
    group->removeAction(action);
    delete group;
  }
}

}  // namespace

CommandCheck checkOf(bool on, bool mixed) {
  return mixed ? CommandCheck::Mixed : (on ? CommandCheck::On : CommandCheck::Off);
}

void applyCommandState(QAction* action, const CommandState& state) {
  action->setEnabled(state.enabled);
  if (state.hasText) action->setText(state.text);
  if (state.check != CommandCheck::None || action->isCheckable()) {
    action->setCheckable(state.check != CommandCheck::None);
    action->setChecked(state.check == CommandCheck::On);
    setRadio(action, state.radio && state.check != CommandCheck::None);
  }
  bool mixed = state.check == CommandCheck::Mixed;
  if (mixed || action->property(CheckProperty).toInt() == int(CommandCheck::Mixed))
    action->setIcon(mixed ? partlyCheckedIcon() : QIcon());
  action->setProperty(CheckProperty, int(state.check));
}

CommandCheck appliedCheck(const QAction* action) {
  QVariant value = action->property(CheckProperty);
  return value.isValid() ? CommandCheck(value.toInt()) : CommandCheck::None;
}
