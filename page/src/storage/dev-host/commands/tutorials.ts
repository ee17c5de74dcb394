// Tutorial progress and practice plays, under the app-data stand-in.
import { devHash } from '../hash';
import { storageKeys } from '../memory-storage';
import { TUTORIALS_DIR } from '../samples';
import * as K from '../storage-keys';
import type { DevState } from '../state';
import { command, O, T, text, type Domain } from '../table';

const SESSION_RE = /^[A-Z0-9]{26}$/;

const badName = (n: string) => n === '' || n === '.' || n === '..' || n.includes('/') || n.includes('\\');
const badCopyPath = (p: string) => p === '' || p.startsWith('/') || p.includes('\\') || /^[A-Za-z]:/.test(p) || p.split('/').some((n) => n === '' || n === '.' || n === '..');

export function tutorialCommands(s: DevState): Domain {
  const { disk, local } = s;
  const sessionDir = (id: string) => `${TUTORIALS_DIR}/sessions/${id}`;
  const checkSession = (id: string) => {
    if (!SESSION_RE.test(id)) throw 'Invalid tutorial session';
  };
  const progressRead = () => {
    const content = local.getItem(K.TUTORIAL_PROGRESS_KEY);
    return { content, hash: content === null ? '' : devHash(content) };
  };

  return {
    commands: {
      tutorials_read: command([], () => progressRead()),
      tutorials_write: command([['content', T], ['expected', T], ['preserve', 'bool']], (a) => {
        const prior = progressRead();
        if (a.expected !== prior.hash) throw 'Tutorial progress changed in another window. Choose Reload Saved Tutorial Progress in Help.';
        let v: { version?: unknown } | null;
        try {
          v = JSON.parse(text(a.content)) as { version?: unknown };
        } catch {
          v = null;
        }
        if (!v || v.version !== 1) throw 'Unsupported tutorial progress';
        if (a.preserve && prior.content !== null) local.setItem(K.preservedProgressKey(prior.hash), prior.content);
        local.setItem(K.TUTORIAL_PROGRESS_KEY, text(a.content));
        return devHash(text(a.content));
      }),
      tutorials_root: command([], () => {
        disk.mkdir(`${TUTORIALS_DIR}/practice`);
        return s.grant(`${TUTORIALS_DIR}/practice`);
      }),
      tutorials_sessions: command([], () =>
        [...disk.childrenAbs(`${TUTORIALS_DIR}/sessions`)]
          .filter(([n, isDir]) => isDir && SESSION_RE.test(n))
          .map(([n]) => n)
          .sort()
          .reverse(),
      ),
      tutorials_session: command([['id', T], ['create', 'bool']], (a) => {
        const id = text(a.id);
        checkSession(id);
        const dir = sessionDir(id);
        if (a.create) {
          if (disk.existsAbs(dir)) throw 'This practice already exists';
          disk.dirs.add(dir);
          disk.dirs.add(`${dir}/Practice Play`);
        } else if (!disk.isDirAbs(`${dir}/Practice Play`)) {
          throw 'This practice is no longer available';
        }
        return s.grant(dir);
      }),
      tutorials_trash: command([['id', T]], (a) => {
        const id = text(a.id);
        checkSession(id);
        const dir = sessionDir(id);
        if (disk.openAt === dir || disk.openAt.startsWith(dir + '/')) throw 'Stop this practice before moving it to Trash.';
        disk.move(dir, `${TUTORIALS_DIR}/trash/${id}`);
        s.keepPractice();
        return null;
      }),
      tutorials_reserve_copy: command([['name', T]], (a) => {
        const name = text(a.name);
        if (badName(name) || disk.existsAbs(disk.absOf(disk.toKey(name)))) throw 'The destination already exists';
        disk.mkdir(disk.toKey(name));
        return null;
      }),
      tutorials_copy_file: command([['id', O], ['legacy', O], ['relative', T], ['destination', T]], async (a) => {
        const relative = text(a.relative);
        const destination = text(a.destination);
        if (badCopyPath(relative) || badCopyPath(destination)) throw 'Invalid practice copy path';
        let source: string;
        if (a.id !== null) {
          if (!SESSION_RE.test(text(a.id))) throw 'Invalid practice source';
          source = `${sessionDir(text(a.id))}/Practice Play`;
        } else {
          // A page-given folder is confined to the tutorials folder.
          const legacy = (a.legacy as string | null) ?? '';
          if (!legacy.startsWith(TUTORIALS_DIR + '/') || legacy.split('/').includes('..')) throw 'Invalid practice source';
          source = legacy.replace(/\/+$/, '');
        }
        const original = disk.getText(`${source}/${relative}`);
        if (original === undefined) throw 'The original practice file could not be read';
        const out = await s.write(destination, original, '', false);
        if (out.status !== 'ok') throw 'The destination already exists';
        if (disk.getText(disk.toKey(destination)) !== original) throw 'The copy could not be verified. The original practice is kept.';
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
