#!/usr/bin/python3 -B
"""The editors' descriptions of fendrel.so, read as the editors read them.

    editors.py check PLUGIN.so KDENLIVE.xml SHOTCUT_FOLDER
        Every name the descriptions hand MLT is a parameter the plug-in
        reports (or MLT's own threads), with the type and range the plug-in
        means; the threshold shows 0..300 with 150 by default, the view
        option is a check box, the slicing is off, and a search for
        "deinterlace" finds the effect; Kdenlive names the plug-in's author.
    editors.py project EDITOR DESCRIPTION PROJECT OUT THRESHOLD [THREADS]
               [--scanning progressive|as-probed] [--helper removed|after]
               [--root FOLDER]
        Writes OUT: PROJECT (as EDITOR, kdenlive or shotcut, saved it) with
        the effect's threshold set to THRESHOLD as the editor's panel shows
        it, through the description's name and scale, and its threads
        property set to THREADS when given. --scanning sets the clip's
        scanning (force_progressive on each of its producers) to progressive
        or leaves it to MLT's probe, as the editor's clip properties do;
        --helper takes the effect that has MLT convert the colour field by
        field (Kdenlive's Gamma, Shotcut's Wave, above ours as saved) out of
        the project, or moves it below ours. --root sets the folder that a
        Kdenlive project's clip paths are relative to.

Kdenlive reads its effect files as XML (a parameter's value is the shown one
over its factor); Shotcut runs its QML, so the panel's names and scale are
read from the declarations that ui.qml sets the filter through.
"""
import argparse
import ctypes
import os
import re
import sys
import xml.etree.ElementTree as ET

SERVICE_PREFIX = "frei0r."
F0R_PARAM_BOOL, F0R_PARAM_DOUBLE = 0, 1
# MLT's own property of every filter: strips handed over as frames.
MLT_THREADS = "threads"
# The services of the effects docs/editors.md has put above ours for 4:2:0
# clips, which MLT runs in 4:2:2 and so converts the clip into field by
# field: Kdenlive's Gamma (keyframable), Shotcut's Wave.
HELPERS = ("gamma", "wave")
# A clip's producer property: the clip taken as progressive, whatever MLT
# probes.
FORCE_PROGRESSIVE = "force_progressive"


class PluginInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("author", ctypes.c_char_p), ("plugin_type", ctypes.c_int),
                ("color_model", ctypes.c_int), ("frei0r_version", ctypes.c_int), ("major_version", ctypes.c_int),
                ("minor_version", ctypes.c_int), ("num_params", ctypes.c_int), ("explanation", ctypes.c_char_p)]


class ParamInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("type", ctypes.c_int), ("explanation", ctypes.c_char_p)]


def plugin_params(path):
    """The plug-in's name and author, and {parameter name: frei0r type}, as f0r_get_plugin_info and
    f0r_get_param_info report them."""
    lib = ctypes.CDLL(os.path.abspath(path))
    lib.f0r_init()
    info = PluginInfo()
    lib.f0r_get_plugin_info(ctypes.byref(info))
    params = {}
    for index in range(info.num_params):
        param = ParamInfo()
        lib.f0r_get_param_info(ctypes.byref(param), index)
        params[param.name.decode()] = param.type
    return info.name.decode(), info.author.decode(), params


class Problems:
    def __init__(self):
        self.lines = []

    def check(self, ok, message):
        if not ok:
            self.lines.append(message)


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


# Kdenlive ---------------------------------------------------------------

def kdenlive_effect(path):
    root = ET.parse(path).getroot()
    return root if root.tag == "effect" else root.find("effect")


def kdenlive_threshold(effect):
    """The threshold parameter's (name, factor): the first number parameter."""
    for p in effect.findall("parameter"):
        if p.get("type") in ("constant", "animated", "double"):
            return p.get("name"), number(p.get("factor", "1"))
    raise SystemExit("editors.py: the Kdenlive description has no number parameter")


def check_kdenlive(path, plugin, author, params, problems):
    effect = kdenlive_effect(path)
    problems.check(effect is not None, f"{path}: no <effect>")
    if effect is None:
        return
    service = SERVICE_PREFIX + plugin
    problems.check(effect.get("tag") == service, f"{path}: tag is {effect.get('tag')!r}, not {service!r}")
    problems.check(effect.get("id") == service, f"{path}: id is {effect.get('id')!r}, not {service!r}")
    name = effect.findtext("name", "")
    description = "".join(effect.find("description").itertext()) if effect.find("description") is not None else ""
    problems.check("deinterlace" in name.lower(), f"{path}: a search for deinterlace does not find the name {name!r}")
    problems.check(description.strip() != "", f"{path}: no description")
    problems.check(effect.findtext("author") == author,
                   f"{path}: the author is {effect.findtext('author')!r}, not the plug-in's {author!r}")
    seen = set()
    for p in effect.findall("parameter"):
        kind, pname = p.get("type"), p.get("name")
        label = p.findtext("name", "")
        seen.add(pname)
        if kind == "fixed":
            problems.check(pname == MLT_THREADS and p.get("default") == "1",
                           f"{path}: the fixed parameter {pname!r}={p.get('default')!r} is not threads=1")
            continue
        problems.check(pname in params, f"{path}: {pname!r} is no parameter of the plug-in ({sorted(params)})")
        if params.get(pname) == F0R_PARAM_DOUBLE:
            problems.check(kind in ("constant", "animated", "double"), f"{path}: {pname!r} is a number, not {kind!r}")
            factor, low, high = number(p.get("factor", "1")), number(p.get("min")), number(p.get("max"))
            default = number(p.get("default"))
            shown = None if default is None or factor is None else default * factor
            problems.check((low, high, shown) == (0, 300, 150),
                           f"{path}: {pname!r} shows {low}..{high}, default {shown}, not 0..300, default 150")
            problems.check(label == "Threshold", f"{path}: {pname!r} is labelled {label!r}")
        elif params.get(pname) == F0R_PARAM_BOOL:
            problems.check(kind == "bool" and p.get("default") == "0",
                           f"{path}: {pname!r} is not a check box off by default ({kind!r}, {p.get('default')!r})")
            problems.check(label == "Show not processed area", f"{path}: {pname!r} is labelled {label!r}")
    problems.check(MLT_THREADS in seen, f"{path}: threads is not fixed at 1")
    for pname in params:
        problems.check(pname in seen, f"{path}: the plug-in's {pname!r} has no control")


# Shotcut ----------------------------------------------------------------

def qml_string(text, name):
    match = re.search(r"^\s*" + re.escape(name) + r"\s*:\s*(.+)$", text, re.M)
    return match.group(1).strip() if match else None


def shotcut_names(ui):
    """The panel's declared properties: {declaration: value} for strings and numbers."""
    declared = {}
    for kind, name, value in re.findall(r"property\s+(string|double|int|real)\s+(\w+)\s*:\s*([^\n;]+)", ui):
        value = value.strip()
        declared[name] = value.strip("'\"") if kind == "string" else number(value)
    return declared


def shotcut_threshold(folder):
    declared = shotcut_names(open(os.path.join(folder, "ui.qml"), encoding="utf-8").read())
    return declared["thresholdParam"], declared["thresholdScale"]


def check_shotcut(folder, plugin, params, problems):
    meta_path, ui_path = os.path.join(folder, "meta.qml"), os.path.join(folder, "ui.qml")
    meta = open(meta_path, encoding="utf-8").read()
    ui = open(ui_path, encoding="utf-8").read()
    service = SERVICE_PREFIX + plugin
    problems.check(qml_string(meta, "mlt_service") in (f"'{service}'", f'"{service}"'),
                   f"{meta_path}: mlt_service is {qml_string(meta, 'mlt_service')}, not {service!r}")
    problems.check(qml_string(meta, "qml") in ("'ui.qml'", '"ui.qml"'), f"{meta_path}: qml is not ui.qml")
    searched = (qml_string(meta, "name") or "") + (qml_string(meta, "keywords") or "")
    problems.check("deinterlace" in searched.lower(), f"{meta_path}: a search for deinterlace finds neither name nor keywords")

    declared = shotcut_names(ui)
    # Every string the panel hands filter.set/get: a plug-in parameter or threads.
    literal = re.findall(r"filter\.(?:set|get|getDouble)\(\s*'([^']*)'", ui)
    via = [declared.get(n) for n in re.findall(r"filter\.(?:set|get|getDouble)\(\s*(\w+)\s*[,)]", ui)]
    for pname in literal + via:
        problems.check(pname in params or pname == MLT_THREADS,
                       f"{ui_path}: {pname!r} is no parameter of the plug-in ({sorted(params)})")
    problems.check(re.search(r"Component\.onCompleted\s*:\s*\{[^}]*filter\.set\('threads',\s*1\)", ui) is not None,
                   f"{ui_path}: threads is not set to 1 when the panel loads")
    threshold, show = declared.get("thresholdParam"), declared.get("showParam")
    problems.check(params.get(threshold) == F0R_PARAM_DOUBLE, f"{ui_path}: thresholdParam {threshold!r} is not the number")
    problems.check(params.get(show) == F0R_PARAM_BOOL, f"{ui_path}: showParam {show!r} is not the bool")
    problems.check((declared.get("thresholdDefault"), declared.get("thresholdScale")) == (150, 300),
                   f"{ui_path}: the threshold's default and scale are not 150 and 300")
    slider = re.search(r"SliderSpinner\s*\{(.*?)\n        \}", ui, re.S)
    body = slider.group(1) if slider else ""
    problems.check(qml_string(body, "minimumValue") == "0" and qml_string(body, "maximumValue") == "300",
                   f"{ui_path}: the threshold slider does not run 0..300")
    problems.check(re.search(r"CheckBox\s*\{[^}]*Show not processed area", ui, re.S) is not None,
                   f"{ui_path}: no \"Show not processed area\" check box")


# Projects ---------------------------------------------------------------

def service_of(element):
    return next((p.text for p in element.findall("property") if p.get("name") == "mlt_service"), None)


def effect_filters(root, service):
    for f in root.iter("filter"):
        if service_of(f) == service:
            yield f


def set_scanning(root, scanning):
    """The clip's scanning on each of its producers (and Shotcut's chains),
    as the editors' clip properties set it: progressive, or as MLT probes
    it."""
    for element in list(root.iter("producer")) + list(root.iter("chain")):
        if not (service_of(element) or "").startswith("avformat"):
            continue
        if scanning == "progressive":
            set_property(element, FORCE_PROGRESSIVE, "1")
        else:
            for p in element.findall("property"):
                if p.get("name") == FORCE_PROGRESSIVE:
                    element.remove(p)


def move_helpers(root, effect, where):
    """The helper effects beside effect (see HELPERS) removed, or moved to
    just below it in the clip's stack (where: removed or after)."""
    parent = next(element for element in root.iter() if effect in list(element))
    helpers = [f for f in parent.findall("filter") if service_of(f) in HELPERS]
    if not helpers:
        raise SystemExit(f"editors.py: no effect of {', '.join(HELPERS)} beside the effect")
    for helper in helpers:
        parent.remove(helper)
        if where == "after":
            parent.insert(list(parent).index(effect) + 1, helper)


def set_property(element, name, value):
    for p in element.findall("property"):
        if p.get("name") == name:
            p.text = value
            return
    ET.SubElement(element, "property", name=name).text = value


def write_project(editor, description, project, out, shown, threads=None, scanning=None, helper=None, root=None):
    if editor == "kdenlive":
        effect = kdenlive_effect(description)
        name, scale = kdenlive_threshold(effect)
        service = effect.get("tag")
    else:
        name, scale = shotcut_threshold(description)
        meta = open(os.path.join(description, "meta.qml"), encoding="utf-8").read()
        service = qml_string(meta, "mlt_service").strip("'\"")
    tree = ET.parse(project)
    filters = list(effect_filters(tree.getroot(), service))
    if len(filters) != 1:
        raise SystemExit(f"editors.py: {project} has {len(filters)} {service} filters, not one")
    set_property(filters[0], name, repr(float(shown) / scale))
    if threads is not None:
        set_property(filters[0], MLT_THREADS, threads)
    if scanning is not None:
        set_scanning(tree.getroot(), scanning)
    if helper is not None:
        move_helpers(tree.getroot(), filters[0], helper)
    # Kdenlive saves clip paths relative to the project's root folder.
    if root is not None and tree.getroot().get("root") is not None:
        tree.getroot().set("root", root)
    tree.write(out, encoding="utf-8", xml_declaration=True)


def main():
    parser = argparse.ArgumentParser(prog="editors.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    check = commands.add_parser("check")
    for name in ("plugin", "kdenlive", "shotcut"):
        check.add_argument(name)
    project = commands.add_parser("project")
    project.add_argument("editor", choices=("kdenlive", "shotcut"))
    for name in ("description", "project", "out", "threshold"):
        project.add_argument(name)
    project.add_argument("threads", nargs="?")
    project.add_argument("--scanning", choices=("progressive", "as-probed"))
    project.add_argument("--helper", choices=("removed", "after"))
    project.add_argument("--root")
    args = parser.parse_args()
    if args.command == "check":
        plugin, author, params = plugin_params(args.plugin)
        problems = Problems()
        check_kdenlive(args.kdenlive, plugin, author, params, problems)
        check_shotcut(args.shotcut, plugin, params, problems)
        for line in problems.lines:
            print(line)
        sys.exit(1 if problems.lines else 0)
    write_project(args.editor, args.description, args.project, args.out, args.threshold, args.threads,
                  args.scanning, args.helper, args.root)


if __name__ == "__main__":
    main()
