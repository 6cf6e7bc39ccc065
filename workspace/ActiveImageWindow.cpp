#include "workspace/ActiveImageWindow.h"

ActiveImageWindow& ActiveImageWindow::instance()
{
    static ActiveImageWindow* one = new ActiveImageWindow; // lives as long as the program
    return *one;
}
