#!/usr/bin/env python3
"""Keeps translations/varnock_en.ts and varnock_fa.ts in step with the code.

  scripts/translations.py update   run lupdate over src/: new texts appear in
                                   both files as unfinished, removed ones go
  scripts/translations.py todo     list the texts still waiting for a translation
  scripts/translations.py set LANG CONTEXT SOURCE TRANSLATION [PLURAL]
                                   fill one entry (LANG en or fa; for a text with
                                   %n give the singular and the plural form in
                                   English, one form in Persian)
  scripts/translations.py check    fail when a text of the code has no finished
                                   translation in either file (CI runs this);
                                   the files in the repository are not touched

Every text a user sees goes through tr() or QCoreApplication::translate(); see
docs/translations.md.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LANGUAGES = ("en", "fa")
SOURCES = ["src"]


def ts_path(lang, folder=None):
    return os.path.join(folder or os.path.join(ROOT, "translations"), f"varnock_{lang}.ts")


def lupdate_binary():
    for candidate in ("/usr/lib/qt6/bin/lupdate", shutil.which("lupdate6"),
                      shutil.which("lupdate")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    sys.exit("translations: lupdate not found (Debian package qt6-l10n-tools)")


def run_lupdate(folder):
    for lang in LANGUAGES:
        subprocess.run([lupdate_binary(), "-silent", "-locations", "none", "-no-obsolete",
                        "-extensions", "cpp,h", "-I", os.path.join(ROOT, "src"),
                        "-target-language", lang,
                        *[os.path.join(ROOT, s) for s in SOURCES],
                        "-ts", ts_path(lang, folder)], check=True, cwd=ROOT)


def messages(path):
    tree = ET.parse(path)
    for context in tree.getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            yield tree, name, message


def unfinished(path):
    missing = []
    for _, context, message in messages(path):
        translation = message.find("translation")
        forms = translation.findall("numerusform") if translation is not None else []
        texts = [f.text for f in forms] if forms else [translation.text if translation is not None else None]
        if translation is None or translation.get("type") in ("unfinished", "vanished", "obsolete") \
                or not all(t and t.strip() for t in texts):
            missing.append((context, message.findtext("source")))
    return missing


def write(tree, path):
    ET.indent(tree, space="    ")
    body = ET.tostring(tree.getroot(), encoding="unicode")
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n' + body + "\n")


def set_translation(lang, context, source, texts):
    path = ts_path(lang)
    for tree, name, message in messages(path):
        if name != context or message.findtext("source") != source:
            continue
        translation = message.find("translation")
        translation.attrib.pop("type", None)
        if message.get("numerus") == "yes":
            for form in list(translation):
                translation.remove(form)
            translation.text = None
            for text in texts:
                ET.SubElement(translation, "numerusform").text = text
        else:
            translation.text = texts[0]
        write(tree, path)
        return
    sys.exit(f"translations: no entry {context!r} / {source!r} in {path}; run update first")


def main(argv):
    command = argv[1] if len(argv) > 1 else "check"
    if command == "update":
        run_lupdate(None)
        command = "todo"
    if command == "todo":
        for lang in LANGUAGES:
            for context, source in unfinished(ts_path(lang)):
                print(f"{lang}\t{context}\t{source}")
        return 0
    if command == "set" and len(argv) >= 6:
        set_translation(argv[2], argv[3], argv[4], argv[5:])
        return 0
    if command == "check":
        with tempfile.TemporaryDirectory() as folder:
            for lang in LANGUAGES:
                shutil.copy(ts_path(lang), ts_path(lang, folder))
            run_lupdate(folder)
            failed = False
            for lang in LANGUAGES:
                for context, source in unfinished(ts_path(lang, folder)):
                    print(f"translations: no {lang} translation for {context}: {source!r}")
                    failed = True
        if failed:
            print("translations: run scripts/translations.py update and fill both files "
                  "(docs/translations.md)")
            return 1
        print("translations: every text has its English and Persian translation")
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
