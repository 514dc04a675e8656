#pragma once

class QWidget;

namespace kestrine {

// The rows of the Quorvane account link for the settings screen, provided by the Quorvane screens
// so that the settings screen needs none of their headers.
class QvAccountRowsProvider
{
public:
    virtual ~QvAccountRowsProvider() = default;
    // Plain rows that are always shown, owned by parent.
    virtual QWidget *createRows(QWidget *parent) = 0;
};

} // namespace kestrine
