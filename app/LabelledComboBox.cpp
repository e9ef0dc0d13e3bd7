/*
 * Replaces Qt's accessibility object for chosen combo boxes. nameComboBoxByItsLabel marks a box
 * with a property and installs a factory; when the box's interface is asked for, the factory looks
 * for that mark and makes the replacement.
 */
#include "app/LabelledComboBox.h"

#include <QAccessibleWidget>
#include <QComboBox>

#include <mutex>

namespace {

constexpr const char* NamedByLabel = "sitekeysNamedByLabel";

// Builds on the general widget interface, not on Qt's own for combo boxes, so opening the list has
// to be offered again here.
class LabelledComboBoxAccessible : public QAccessibleWidget {
public:
    explicit LabelledComboBoxAccessible(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        const auto* box = static_cast<const QComboBox*>(widget());
        // The name is the box's accessibleName, which the caller has to set; nothing here takes it
        // from a label.
        if (t == QAccessible::Name)
            return box->accessibleName();
        if (t == QAccessible::Value)
            return box->currentText();
        return QAccessibleWidget::text(t);
    }

    [[nodiscard]] QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction();
    }

    void doAction(const QString& actionName) override {
        if (actionName == showMenuAction())
            static_cast<QComboBox*>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(actionName);
    }
};

// Returning null lets Qt go on to its other factories, so unmarked boxes, where the missing
// property reads as false, keep the usual interface. The class check also justifies the static
// casts to QComboBox.
QAccessibleInterface* labelledComboBoxInterface(const QString& className, QObject* object) {
    if (className == u"QComboBox" && object->property(NamedByLabel).toBool())
        return new LabelledComboBoxAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

} // namespace

// Call it before the box's interface is first asked for: Qt keeps the one it has made, and a later
// mark would not replace it. The factory is installed once, however many boxes are marked.
void nameComboBoxByItsLabel(QComboBox* box) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(labelledComboBoxInterface); });
    box->setProperty(NamedByLabel, true);
}
