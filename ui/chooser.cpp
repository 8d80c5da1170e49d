/*
 * Fills in the installation list's texts and keeps the descriptions in order, so a selected index
 * also identifies the caller's installation.
 */
#include "ui/chooser.hpp"

namespace tarvik {

InstallationChoice installationChoice(const std::vector<std::string>& descriptions) {
    InstallationChoice choice;
    choice.title = "Tarvik";
    choice.prompt = "找到 " + std::to_string(descriptions.size()) +
                    " 个已安装的 Windows，请选择要修改的一个：";
    choice.entries = descriptions;
    choice.ok = "确定";
    choice.cancel = "取消";
    return choice;
}

}  // namespace tarvik
