// Choosing the Plays folder and keeping access to it: grants, opening, folder facts, the last
// folder, and the capability record.
import { devCapabilities } from '../../capabilities';
import { ROOT } from '../samples';
import * as K from '../storage-keys';
import type { DevState } from '../state';
import { command, O, T, text, type Domain } from '../table';

export function folderCommands(s: DevState): Domain {
  const { disk, local } = s;
  let folderIssue: { path: string; message: string } | null = null;
  let nextPick: string | null = null;

  function folderFacts(path: string) {
    const p = path.replace(/\/+$/, '') || '/';
    const dirs = s.playDirs(p);
    const first = dirs[0];
    return {
      path: p,
      isPlay: first !== undefined && first.dir === p,
      insidePlay: dirs.find((d) => d.dir !== p)?.dir ?? null,
      providers: [],
      listable: disk.existsAbs(p),
    };
  }

  function open(path: string) {
    const p = path.replace(/\/+$/, '') || '/';
    disk.openAt = p === ROOT || disk.isDirAbs(p) ? p : ROOT;
    return {
      root: disk.openAt,
      identity: disk.openAt,
      conflicts: [],
      moves: [...s.pendingMoves.values()].filter((m) => m.root === disk.openAt).map((m) => m.intent),
    };
  }

  function grantBelow(handle: string, rel: string) {
    const base = s.grantedPath(handle);
    if (rel.startsWith('/') || rel.startsWith('\\') || /^[A-Za-z]:/.test(rel)) throw 'path escapes the chosen folder';
    const names: string[] = [];
    for (const n of rel.split(/[/\\]/)) {
      if (n === '..') throw 'path escapes the chosen folder';
      if (n !== '' && n !== '.') names.push(n);
    }
    const target = names.length ? `${base === '/' ? '' : base}/${names.join('/')}` : base;
    if (!disk.existsAbs(target)) throw 'No such file or directory (os error 2)';
    if (!disk.isDirAbs(target)) throw 'the chosen folder is not available';
    return s.grant(target);
  }

  return {
    commands: {
      vault_pick_folder: command([['start', O], ['message', O]], () => {
        const p = nextPick ?? ROOT;
        nextPick = null;
        return s.grant(p);
      }),
      vault_documents_root: command([], () => s.grant(ROOT)),
      vault_reopen_last: command([], () => {
        const last = local.getItem(K.LAST_VAULT_KEY);
        return last === null ? null : s.grant(last);
      }),
      vault_cloud_root: command([], () => null),
      vault_default_root: command([], () => s.grant(ROOT)),
      vault_folder_below: command([['handle', T], ['relative', T]], (a) => grantBelow(text(a.handle), text(a.relative))),
      vault_folder_facts: command([['path', T]], (a) => folderFacts(text(a.path))),
      vault_open: command([['handle', T], ['playId', O], ['below', O]], (a) => {
        if (a.below === null || a.below === undefined) return open(s.grantedPath(text(a.handle)));
        const grant = grantBelow(text(a.handle), text(a.below));
        return { ...open(grant.path), grant };
      }),
      folder_access_state: command([], () => folderIssue),
      folder_access_retry: command([], () => {
        folderIssue = null;
        s.emit('folder-access://state', null);
        return null;
      }),
      capabilities: command([], () => devCapabilities(s.pc)),
      get_last_vault: command([], () => local.getItem(K.LAST_VAULT_KEY)),
      set_last_vault: command([['handle', T]], (a) => {
        local.setItem(K.LAST_VAULT_KEY, s.grantedPath(text(a.handle)));
        return null;
      }),
    },
    hooks: {
      mockNextPick: (path: string) => {
        nextPick = path;
      },
      mockWhere: (path: string) => path,
      mockFolderAccess: () => {
        folderIssue = { path: ROOT, message: 'The folder opened, but its access could not be renewed for the next launch.' };
        s.emit('folder-access://state', folderIssue);
      },
    },
  };
}
