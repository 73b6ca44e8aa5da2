#include "platform/ui/status_bar.h"

#include <QLabel>
#include <QStatusBar>

#include "platform/ui/qt_convert.h"

namespace {

const char16_t* IndicatorText(UINT id) {
    switch (id) {
        case ID_INDICATOR_CAPS:
            return u"CAP";
        case ID_INDICATOR_NUM:
            return u"NUM";
        case ID_INDICATOR_SCRL:
            return u"SCRL";
        default:
            return u"";
    }
}

}  // namespace

int CStatusBar::SetIndicators(const UINT* ids, int count) {
    if (m_bar == nullptr || ids == nullptr || count < 0) {
        return 0;
    }
    for (stPane& pane : m_panes) {
        m_bar->removeWidget(pane.label);
        delete pane.label;
    }
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        auto* label = new QLabel(m_bar);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(2, 0, 2, 0);
        if (i == 0) {
            m_bar->addWidget(label, 1);
        } else {
            m_bar->addPermanentWidget(label);
        }
        m_panes.push_back(stPane{ids[i], IndicatorText(ids[i]), true, label});
        Show(i);
    }
    return 1;
}

int CStatusBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < m_panes.size(); ++i) {
        if (m_panes[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CStatusBar::SetPaneText(int index, const char16_t* text) {
    if (index < 0 || index >= GetCount()) {
        return 0;
    }
    m_panes[static_cast<size_t>(index)].text = text != nullptr ? text : u"";
    Show(index);
    return 1;
}

std::u16string CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : std::u16string();
}

int CStatusBar::IsPaneEnabled(int index) const {
    return index >= 0 && index < GetCount() && m_panes[static_cast<size_t>(index)].enabled ? 1 : 0;
}

std::u16string CStatusBar::GetShownText(int index) const {
    return IsPaneEnabled(index) ? GetPaneText(index) : std::u16string();
}

void CStatusBar::UpdatePanes(ICommandUpdater* updater) {
    if (updater == nullptr) {
        return;
    }
    for (size_t i = 0; i < m_panes.size(); ++i) {
        CCmdUI cmdUI(m_panes[i].id, m_panes[i].enabled ? 1 : 0);
        updater->OnUpdateCmdUI(&cmdUI);
        m_panes[i].enabled = cmdUI.IsEnabled() != 0;
        if (cmdUI.IsTextSet()) {
            m_panes[i].text = cmdUI.GetText();
        }
        Show(static_cast<int>(i));
    }
}

int CStatusBar::IsVisible() const {
    return m_bar != nullptr && m_bar->isVisible() ? 1 : 0;
}

void CStatusBar::Show(int index) {
    stPane& pane = m_panes[static_cast<size_t>(index)];
    QString text = ToQString(pane.text.c_str());
    // A pane keeps the width of the widest text it had, as a pane sized by its first text does.
    if (index > 0) {
        pane.label->setMinimumWidth(
            std::max(pane.label->minimumWidth(), pane.label->fontMetrics().horizontalAdvance(text) + 8));
    }
    pane.label->setText(pane.enabled ? text : QString());
}
