#pragma once
// The application's single window.
#include <QMainWindow>

namespace vesk {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    static constexpr int defaultWidth = 1400;
    static constexpr int defaultHeight = 900;
    static constexpr int minimumWidth = 800;
    static constexpr int minimumHeight = 680;
};

} // namespace vesk
