#pragma once

#include <QString>

// Messages the user must see: modal alerts with the program brought to the front. The
// texts are plain text, never markup, so a file name shows as it is.
class Alerts {
public:
    virtual ~Alerts() = default;
    // A message with an informative text and one default button; returns once dismissed.
    virtual void tell(const QString& message, const QString& informative) = 0;
    // A question with two buttons, in this order; true when the first was chosen.
    virtual bool ask(const QString& message, const QString& informative, const QString& first,
                     const QString& second) = 0;
};

// Alerts as message boxes (QMessageBox; needs the QApplication).
class MessageBoxAlerts final : public Alerts {
public:
    void tell(const QString& message, const QString& informative) override;
    bool ask(const QString& message, const QString& informative, const QString& first, const QString& second) override;

    static MessageBoxAlerts& shared();
};
