// The open folder's files: reading, guarded writing, listing, trash, moves under the journal,
// saved copies and the watcher's health.
import type { PendingMove } from '../../records';
import { devHash } from '../hash';
import type { DevState } from '../state';
import { command, O, T, text, type Domain } from '../table';

type SavedCopy = { root: string; copy: { id: string; rel: string; hash: string; createdMs: number }; content: string };

export function vaultCommands(s: DevState): Domain {
  const { disk } = s;
  const savedCopies = new Map<string, SavedCopy>();
  let moveCounter = 0;
  let watcherStatus = 'watching';

  function rename(from: string, to: string) {
    const fk = disk.toKey(from);
    const tk = disk.toKey(to);
    if (fk === tk) return;
    if (disk.existsAbs(disk.absOf(tk))) throw 'Something is already at that name, so nothing was moved.';
    if (!disk.existsAbs(disk.absOf(fk))) throw 'The original file is missing.';
    disk.move(fk, tk);
  }

  const externalChange = (relPath: string, hash: string | null) => s.emit('vault://external-change', { root: disk.openAt, relPath, hash });

  return {
    commands: {
      vault_read: command([['rel', T]], async (a) => {
        const key = disk.toKey(text(a.rel));
        await s.passGate('read', key);
        return s.read(key, text(a.rel));
      }),
      vault_write: command([['rel', T], ['content', T], ['expected', O], ['rebasable', 'bool']], async (a) => {
        try {
          return await s.write(text(a.rel), text(a.content), a.expected as string | null, a.rebasable as boolean);
        } finally {
          // As the native command does after every attempt: say so while a saved copy waits.
          const root = disk.openAt;
          if ([...savedCopies.values()].some((c) => c.root === root)) s.emit('vault://saved-copies', root);
        }
      }),
      vault_create_binary: command([['rel', T], ['base64', T]], (a) => {
        let binary: string;
        try {
          binary = atob(text(a.base64));
        } catch {
          throw 'invalid base64';
        }
        return s.write(text(a.rel), binary, '', false);
      }),
      vault_exists: command([['rel', T]], (a) => {
        try {
          return disk.existsAbs(disk.absOf(disk.toKey(text(a.rel))));
        } catch {
          return false;
        }
      }),
      vault_list: command([['relDir', T]], async (a) => {
        const key = disk.toKey(text(a.relDir));
        await s.passGate('list', key);
        return disk.list(text(a.relDir));
      }),
      vault_trash: command([['rel', T]], (a) => {
        const key = disk.toKey(text(a.rel));
        // As the system's Trash does: nothing there is a failure, never a quiet success.
        if (!disk.existsAbs(disk.absOf(key))) {
          throw `Error during a \`trash\` operation: Error trashing file ${disk.absOf(key)}: No such file or directory`;
        }
        disk.remove(key);
        s.keepPractice();
        return null;
      }),
      vault_reveal: command([['rel', O]], () => null),
      vault_mkdir: command([['rel', T]], (a) => {
        const key = disk.toKey(text(a.rel));
        // A file where the folder or one of its parents should be is refused, as on disk.
        for (let abs = disk.absOf(key); abs.length > disk.openAt.length; abs = abs.slice(0, abs.lastIndexOf('/'))) {
          if (disk.isFileAbs(abs)) throw 'File exists';
        }
        disk.mkdir(key);
        return null;
      }),
      vault_rename: command([['from', T], ['to', T]], (a) => {
        rename(text(a.from), text(a.to));
        s.keepPractice();
        return null;
      }),
      vault_begin_move: command([['from', T], ['to', T], ['manifest', T], ['payload', T]], (a) => {
        if ([...s.pendingMoves.values()].some((m) => m.root === disk.openAt)) {
          return { status: 'refused', message: 'An earlier file move needs recovery. Reopen the play.', blocked: true };
        }
        const intent: PendingMove = {
          id: `move${++moveCounter}`,
          from: text(a.from),
          to: text(a.to),
          manifest: a.manifest as string,
          payload: a.payload as string,
        };
        s.pendingMoves.set(intent.id, { root: disk.openAt, intent });
        try {
          rename(intent.from, intent.to);
        } catch (e) {
          s.pendingMoves.delete(intent.id);
          return { status: 'refused', message: String(e), blocked: false };
        }
        return { status: 'ok', intent };
      }),
      vault_finish_move: command([['id', T]], (a) => {
        s.pendingMoves.delete(text(a.id));
        return null;
      }),
      vault_rollback_move: command([['id', T]], (a) => {
        const m = s.pendingMoves.get(text(a.id));
        if (!m || m.root !== disk.openAt) throw 'The unfinished move is in another folder.';
        if (disk.existsAbs(disk.absOf(disk.toKey(m.intent.from)))) throw 'The original name is occupied.';
        disk.move(disk.toKey(m.intent.to), disk.toKey(m.intent.from));
        return null;
      }),
      vault_saved_copies: command([], () => [...savedCopies.values()].filter((c) => c.root === disk.openAt).map((c) => c.copy)),
      vault_read_saved_copy: command([['id', T]], (a) => {
        const c = savedCopies.get(text(a.id));
        if (!c) throw `ENOENT ${text(a.id)}`;
        return c.content;
      }),
      watcher_status: command([], () => ({ root: disk.openAt, status: watcherStatus })),
    },
    hooks: {
      mockExternalChange: (rel: string, content: string) => {
        disk.setText(disk.toKey(rel), content);
        externalChange(rel, devHash(content));
      },
      mockExternalAlias: (rel: string, eventRel: string, content: string) => {
        disk.setText(disk.toKey(rel), content);
        externalChange(eventRel, devHash(content));
      },
      mockExternalRemove: (rel: string) => {
        disk.remove(disk.toKey(rel));
        externalChange(rel, null);
      },
      mockQuietWrite: (key: string, content: string) => disk.setText(key, content),
      mockPeek: (rel: string) => disk.getText(disk.toKey(rel)) ?? null,
      mockPeekKey: (key: string) => disk.getText(key) ?? null,
      mockStoreKeys: () => [...disk.store.keys()].sort(),
      mockListenerCount: () => s.listeners.get('vault://external-change')?.size ?? 0,
      mockWatcherHealth: (status: string) => {
        watcherStatus = status;
        s.emit('vault://watcher-health', { root: disk.openAt, status });
      },
      mockSavedCopy: (rel: string, content: string) => {
        const id = `copy${savedCopies.size + 1}`;
        const copy = { id, rel, hash: devHash(content), createdMs: s.now() };
        savedCopies.set(id, { root: disk.openAt, copy, content });
        s.emit('vault://saved-copies', disk.openAt);
        return id;
      },
    },
  };
}
