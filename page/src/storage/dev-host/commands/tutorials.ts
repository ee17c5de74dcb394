// Tutorial progress and practice plays, under the app-data stand-in.
import { devHash } from '../hash';
import { storageKeys } from '../memory-storage';
import { TUTORIALS_DIR } from '../samples';
import * as K from '../storage-keys';
import type { DevState } from '../state';
import { command, O, T, text, type Domain } from '../table';

const SESSION_RE = /^[A-Z0-9]{26}$/;
const MAX_PROGRESS_BYTES = 1_048_576;
const MAX_DOCUMENT_BYTES = 16_777_216;

// The native host's own words, so that the page meets the same answers on both.
export const TUTORIAL_TEXTS = {
  tooLarge: 'Tutorial progress is too large.',
  otherVersion: 'This tutorial progress needs a different version of Vorlandine.',
  changed: 'Tutorial progress changed in another window. Choose Reload Saved Tutorial Progress in Help.',
  unreadable: 'Saved tutorial progress could not be read. Reset Progress keeps a copy before starting again.',
  badSession: 'invalid tutorial session',
  gone: 'This practice is no longer available. Your other practice has been kept.',
  stopFirst: 'Stop this practice before moving it to Trash.',
  badSource: 'Invalid tutorial practice',
  badCopyName: 'Choose a play name.',
  exists: 'File exists (os error 17)',
  destinationExists: 'The destination already exists. The original practice is kept.',
  copyDiffers: 'The copy could not be verified. The original practice is kept.',
  escapes: 'path escapes the practice copy',
  missing: 'No such file or directory (os error 2)',
  tooBig: "This file is larger than Vorlandine's 16 MiB document limit. Its original has not been changed.",
} as const;

const badName = (n: string) => n === '' || n === '.' || n === '..' || n.includes('/') || n.includes('\\');
const badCopyPath = (p: string) => p === '' || p.startsWith('/') || p.startsWith('\\') || /^[A-Za-z]:/.test(p) || p.split(/[\\/]/).some((n) => n === '..');
const utf8Length = (t: string) => new TextEncoder().encode(t).length;
const versionOne = (text: string): boolean => {
  try {
    const v = JSON.parse(text) as unknown;
    return typeof v === 'object' && v !== null && !Array.isArray(v) && Number.isInteger((v as { version?: unknown }).version) && (v as { version: number }).version === 1 && !/"version"\s*:\s*1\./.test(text);
  } catch {
    return false;
  }
};

export function tutorialCommands(s: DevState): Domain {
  const { disk, local } = s;
  const sessionDir = (id: string) => `${TUTORIALS_DIR}/sessions/${id}`;
  const practicePlay = (id: string) => {
    if (!SESSION_RE.test(id)) throw TUTORIAL_TEXTS.badSession;
    const dir = `${sessionDir(id)}/Practice Play`;
    if (!disk.isDirAbs(dir)) throw TUTORIAL_TEXTS.gone;
    return dir;
  };
  const sourceOf = (id: string | null, legacy: string | null) => {
    if (id !== null && legacy === null) return practicePlay(id);
    if (id !== null || legacy === null || badName(legacy)) throw TUTORIAL_TEXTS.badSource;
    return `${TUTORIALS_DIR}/practice/${legacy}`;
  };
  const progressRead = () => {
    const content = local.getItem(K.TUTORIAL_PROGRESS_KEY);
    return { content, hash: content === null ? '' : devHash(content) };
  };

  return {
    commands: {
      tutorials_read: command([], () => progressRead()),
      tutorials_write: command([['content', T], ['expected', T], ['preserve', 'bool']], (a) => {
        const content = text(a.content);
        if (utf8Length(content) > MAX_PROGRESS_BYTES) throw TUTORIAL_TEXTS.tooLarge;
        try {
          JSON.parse(content);
        } catch (e) {
          throw e instanceof Error ? e.message : String(e);
        }
        if (!versionOne(content)) throw TUTORIAL_TEXTS.otherVersion;
        const prior = progressRead();
        if (a.expected !== prior.hash) throw TUTORIAL_TEXTS.changed;
        if (prior.content !== null && (a.preserve || !versionOne(prior.content))) {
          if (!a.preserve) throw TUTORIAL_TEXTS.unreadable;
          local.setItem(K.preservedProgressKey(prior.hash), prior.content);
        }
        local.setItem(K.TUTORIAL_PROGRESS_KEY, content);
        return devHash(content);
      }),
      tutorials_root: command([], () => {
        disk.mkdir(`${TUTORIALS_DIR}/practice`);
        return s.grant(`${TUTORIALS_DIR}/practice`);
      }),
      tutorials_sessions: command([], () =>
        [...disk.childrenAbs(`${TUTORIALS_DIR}/sessions`)]
          .filter(([n, isDir]) => isDir && SESSION_RE.test(n) && disk.isDirAbs(`${sessionDir(n)}/Practice Play`))
          .map(([n]) => n)
          .sort()
          .reverse(),
      ),
      tutorials_session: command([['id', T], ['create', 'bool']], (a) => {
        const id = text(a.id);
        if (!SESSION_RE.test(id)) throw TUTORIAL_TEXTS.badSession;
        const dir = sessionDir(id);
        if (a.create) {
          if (disk.existsAbs(dir)) throw TUTORIAL_TEXTS.exists;
          disk.dirs.add(dir);
          disk.dirs.add(`${dir}/Practice Play`);
        }
        practicePlay(id);
        return s.grant(dir);
      }),
      tutorials_trash: command([['id', T]], (a) => {
        const id = text(a.id);
        practicePlay(id);
        const dir = sessionDir(id);
        if (disk.openAt === dir || disk.openAt.startsWith(dir + '/')) throw TUTORIAL_TEXTS.stopFirst;
        disk.move(dir, `${TUTORIALS_DIR}/trash/${id}`);
        s.keepPractice();
        return null;
      }),
      tutorials_reserve_copy: command([['name', T]], (a) => {
        const name = text(a.name);
        if (badName(name)) throw TUTORIAL_TEXTS.badCopyName;
        if (disk.existsAbs(disk.absOf(disk.toKey(name)))) throw TUTORIAL_TEXTS.exists;
        disk.mkdir(disk.toKey(name));
        return null;
      }),
      tutorials_copy_file: command([['id', O], ['legacy', O], ['relative', T], ['destination', T]], async (a) => {
        const source = sourceOf(a.id as string | null, a.legacy as string | null);
        const relative = text(a.relative);
        const destination = text(a.destination);
        if (badCopyPath(relative)) throw TUTORIAL_TEXTS.escapes;
        const original = disk.getText(`${source}/${relative.replace(/\\/g, '/')}`);
        if (original === undefined) throw TUTORIAL_TEXTS.missing;
        if (utf8Length(original) > MAX_DOCUMENT_BYTES) throw TUTORIAL_TEXTS.tooBig;
        const out = await s.write(destination, original, '', false);
        if (out.status !== 'ok') throw TUTORIAL_TEXTS.destinationExists;
        if (disk.getText(disk.toKey(destination)) !== original) throw TUTORIAL_TEXTS.copyDiffers;
        return null;
      }),
    },
    hooks: {
      mockTutorialProgress: (content: string | null) => {
        if (content === null) local.removeItem(K.TUTORIAL_PROGRESS_KEY);
        else local.setItem(K.TUTORIAL_PROGRESS_KEY, content);
      },
      mockTutorialFiles: (files: Record<string, string>) => {
        for (const [p, t] of Object.entries(files)) disk.outside.set(p.startsWith('/') ? p : `${TUTORIALS_DIR}/${p}`, t);
        s.keepPractice();
      },
      mockPreservedProgress: () =>
        storageKeys(local).filter((k) => k.startsWith(`${K.TUTORIAL_PROGRESS_KEY}:preserved:`)).map((k) => local.getItem(k)),
    },
  };
}
