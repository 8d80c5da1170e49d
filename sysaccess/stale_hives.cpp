#include "sysaccess/stale_hives.hpp"

#include <utility>

#include "platform/text.hpp"
#include "sysaccess/held_hive.hpp"

namespace tarvik {

std::optional<uint32_t> hiveOwner(const std::string& name) {
    const std::string_view prefix = "Tarvik-";
    if (!startsWithIgnoringCase(name, prefix)) return std::nullopt;
    // Two numbers after the prefix, written exactly as keyName writes them.
    uint64_t numbers[2] = {0, 0};
    size_t at = prefix.size();
    for (uint64_t& number : numbers) {
        const size_t from = at;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - from < 10)
            number = number * 10 + static_cast<uint64_t>(name[at++] - '0');
        if (&number == numbers && (at == name.size() || name[at++] != '-')) return std::nullopt;
    }
    if (numbers[0] > UINT32_MAX || numbers[1] > INT32_MAX) return std::nullopt;
    const uint32_t id = static_cast<uint32_t>(numbers[0]);
    if (!equalIgnoringCase(name, hiveKeyName(id, static_cast<int>(numbers[1])))) return std::nullopt;
    return id;
}

std::vector<Failure> unloadStaleHives(Session& os, Installations& machine) {
    std::vector<std::pair<std::string, uint32_t>> stale;
    const uint32_t self = machine.processId();
    for (const std::string& name : machine.machineKeys())
        if (std::optional<uint32_t> owner = hiveOwner(name))
            // A process whose id came back to another one still looks alive: its key
            // waits for that one to end, rather than a live run losing its hive.
            if (*owner == self || !machine.processRuns(*owner)) stale.emplace_back(name, *owner);

    std::vector<Failure> told;
    if (stale.empty()) return told;
    std::optional<Failure> refused;
    try {
        enableHivePrivilege(machine, "SeBackupPrivilege");
        enableHivePrivilege(machine, "SeRestorePrivilege");
    } catch (const Failure& f) {
        refused = f;
    }
    for (const auto& [name, owner] : stale) {
        const std::string what = "已结束的进程 " + std::to_string(owner) + " 留下的目标注册表 HKEY_LOCAL_MACHINE\\" + name;
        try {
            if (refused) throw *refused;
            machine.unloadHive(name);
            told.emplace_back(0, "已卸载" + what);
        } catch (const Failure& f) {
            // Another run starting at the same moment unloaded it first.
            if (!refused && !machineKeyTaken(os, name)) continue;
            told.emplace_back(f.number(), "无法卸载" + what + "：" + f.description());
        }
    }
    return told;
}

}  // namespace tarvik
