// The filter filterhost runs.
#include "tools/filterhost/filter.h"

#include <stdio.h>

#include "tools/cli/messages.h"
#include "tools/driver/script_line.h"

// The filter's name, list text and script line, as the host shows them.
static void ShowFilter(HostFilter* host, HostInstance* instance, FILE* to) {
    const FilterDefinition& definition = host->definition;
    FilterActivation* fa = &instance->activation.record;
    fprintf(to, "filter:      %s\n", definition.name ? definition.name : "(no name)");
    if (definition.stringProc) {
        // Starts as an empty string, so a proc that writes nothing leaves just the filter's name
        // on the line.
        char text[1024] = "";
        definition.stringProc(fa, &host->callbacks.table, text);
        // The proc is given no buffer size; ending the last byte stops the print within the array
        // even when all 1024 bytes were filled.
        text[sizeof text - 1] = '\0';
        fprintf(to, "list text:   %s%s\n", definition.name ? definition.name : "", text);
    }
    if (definition.scriptStringProc) {
        char line[1024] = "";
        const bool written =
            definition.scriptStringProc(fa, &host->callbacks.table, line, static_cast<int32_t>(sizeof line));
        line[sizeof line - 1] = '\0';
        fprintf(to, "script line: %s\n", written ? line : "(none: the filter reported failure)");
    }
    // Pushes the lines out now, since buffered text is lost if the process later ends abruptly.
    fflush(to);
}

int LoadFilter(const Options& options, HostFilter* host, HostInstance* instance) {
    char error[1024];
    if (!LoadFilterWithInstance(options.filterPath, host, instance, error, sizeof error))
        return Fail("%s", error);
    // Lines run in the order given; the first that fails ends the load, with the earlier ones
    // already applied to the instance.
    for (const char* line : options.configLines)
        if (!ReplayScriptLine(host, instance, line, error, sizeof error))
            return Fail("%s", error);
    // Comes after the replay, so the texts are asked of the configured instance.
    ShowFilter(host, instance, options.report);
    return 0;
}
