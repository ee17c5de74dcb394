// A play's own data outside its folder: kept versions, the play's store, recovery words.
import { storageKeys } from '../memory-storage';
import * as K from '../storage-keys';
import type { DevState } from '../state';
import { command, O, T, text, type Domain } from '../table';

export const PINNED_REASONS = new Set(['collision', 'pre-keep', 'pre-reload-at-banner', 'recovery']);
export const MAX_UNPINNED_VERSIONS = 300;
const KEPT_AT_QUIT = 'kept-at-quit.json';

interface VersionEntry {
  name: string;
  ts: string;
  reason: string;
  content: string;
}

const utcStamp = (ms: number): string => {
  const d = new Date(ms);
  const p = (n: number, w = 2) => String(n).padStart(w, '0');
  return `${d.getUTCFullYear()}${p(d.getUTCMonth() + 1)}${p(d.getUTCDate())}-${p(d.getUTCHours())}${p(d.getUTCMinutes())}${p(d.getUTCSeconds())}-${p(d.getUTCMilliseconds(), 3)}`;
};

const ID = /^[A-Za-z0-9_-]{1,64}$/;
const RESERVED = new Set(['versions', 'recovery', 'recovery-owners']);

/** The checks the host makes before an id or a name touches a path. */
function checkId(id: unknown, words: string): string {
  if (typeof id !== 'string' || !ID.test(id)) throw words;
  return id;
}

function storeName(rel: string): string {
  if (/^[/\\]/.test(rel) || /^[A-Za-z]:/.test(rel)) throw 'path escapes the store';
  if (rel.includes('\0')) throw 'a path contains a null character';
  const names = rel.split(/[/\\]/).filter((n) => n !== '' && n !== '.');
  if (names.includes('..') || names.length === 0) throw 'path escapes the store';
  if (RESERVED.has(names[0]!)) throw "path names the store's own versions or recovery words";
  return names.join('/');
}

const isReason = (r: string) => /^[a-z0-9-]{1,24}$/.test(r) && !/[0-9-]$/.test(r);

export function storeCommands(s: DevState): Domain {
  const { session, now } = s;
  const rings = new Map<string, VersionEntry[]>();
  const appData = new Map<string, string>();
  const owned = new Set<string>();
  const claimed = new Set<string>();

  // Recovery snapshots live in session storage, so a reload (a stand-in for a crash) finds them.
  const recoveryKey = (playId: string, scriptId: string, owner: string) =>
    `${K.RECOVERY_PREFIX}${checkId(playId, 'invalid play id')}/${checkId(scriptId, 'invalid recovery identity')}${
      checkId(owner, 'invalid recovery identity') === 'legacy' ? '' : `/${owner}`
    }`;

  return {
    commands: {
      versions_snapshot: command([['playId', T], ['scriptId', T], ['reason', T], ['content', T], ['ext', T]], async (a) => {
        checkId(a.playId, 'invalid play id');
        if (!isReason(text(a.reason))) throw 'invalid version reason';
        if (!/^[A-Za-z0-9]{1,12}$/.test(text(a.ext))) throw 'invalid version extension';
        checkId(a.scriptId, 'invalid script id');
        const ringKey = `${text(a.playId)}/${text(a.scriptId)}`;
        await s.passGate('versionSnapshot', ringKey);
        const ring = rings.get(ringKey) ?? [];
        const reason = text(a.reason);
        const newest = ring[0];
        if (newest && newest.content === a.content && (PINNED_REASONS.has(newest.reason) || !PINNED_REASONS.has(reason))) return newest.name;
        const stamp = `${utcStamp(now())}-${reason}`;
        const taken = new Set(ring.map((e) => e.name));
        let name = `${stamp}.${text(a.ext)}`;
        for (let n = 1; taken.has(name); n++) name = `${stamp}-${n}.${text(a.ext)}`;
        const next = [{ name, ts: new Date(now()).toISOString(), reason, content: text(a.content) }, ...ring];
        let unpinned = 0;
        rings.set(
          ringKey,
          next.filter((e) => PINNED_REASONS.has(e.reason) || ++unpinned <= MAX_UNPINNED_VERSIONS),
        );
        return name;
      }),
      versions_list: command([['playId', T], ['scriptId', T]], (a) =>
        (rings.get(`${text(a.playId)}/${text(a.scriptId)}`) ?? []).map((e) => ({
          name: e.name,
          ts: e.ts,
          reason: e.reason,
          size: e.content.length,
          pinned: PINNED_REASONS.has(e.reason),
        })),
      ),
      versions_read: command([['playId', T], ['scriptId', T], ['name', T]], async (a) => {
        checkId(a.playId, 'invalid play id');
        if (text(a.name) === '' || /[/\\]/.test(text(a.name)) || text(a.name).startsWith('.')) throw 'invalid version name';
        checkId(a.scriptId, 'invalid script id');
        const ringKey = `${text(a.playId)}/${text(a.scriptId)}`;
        await s.passGate('versionRead', ringKey);
        const e = (rings.get(ringKey) ?? []).find((v) => v.name === a.name);
        if (!e) throw `ENOENT ${text(a.name)}`;
        return e.content;
      }),
      store_read: command([['playId', T], ['rel', T]], async (a) => {
        checkId(a.playId, 'invalid play id');
        let rel: string;
        try {
          rel = storeName(text(a.rel));
        } catch {
          return null;
        }
        const key = `${text(a.playId)}/${rel}`;
        await s.passGate('storeRead', key);
        if (rel === KEPT_AT_QUIT) return session.getItem(K.KEPT_AT_QUIT_PREFIX + text(a.playId));
        return appData.get(key) ?? null;
      }),
      store_write: command([['playId', T], ['rel', T], ['content', T]], (a) => {
        checkId(a.playId, 'invalid play id');
        const rel = storeName(text(a.rel));
        if (rel === KEPT_AT_QUIT) session.setItem(K.KEPT_AT_QUIT_PREFIX + text(a.playId), text(a.content));
        else appData.set(`${text(a.playId)}/${rel}`, text(a.content));
        return null;
      }),
      store_remove: command([['playId', T], ['rel', T]], (a) => {
        checkId(a.playId, 'invalid play id');
        const rel = storeName(text(a.rel));
        if (rel === KEPT_AT_QUIT) session.removeItem(K.KEPT_AT_QUIT_PREFIX + text(a.playId));
        else {
          // A folder goes with everything in it.
          for (const k of [...appData.keys()]) if (k === `${text(a.playId)}/${rel}` || k.startsWith(`${text(a.playId)}/${rel}/`)) appData.delete(k);
        }
        return null;
      }),
      recovery_write: command([['playId', T], ['scriptId', T], ['owner', T], ['content', T]], async (a) => {
        if (a.owner === 'legacy') throw 'legacy recovery files are read-only';
        const key = recoveryKey(text(a.playId), text(a.scriptId), text(a.owner));
        await s.passGate('recoveryWrite', `${text(a.playId)}/${text(a.scriptId)}`);
        if (session.getItem(key) !== null && !owned.has(key)) throw 'An earlier session owns those recovery words.';
        owned.add(key);
        session.setItem(key, text(a.content));
        return null;
      }),
      recovery_read: command([['playId', T], ['scriptId', T], ['owner', T]], (a) =>
        session.getItem(recoveryKey(text(a.playId), text(a.scriptId), text(a.owner))),
      ),
      recovery_remove: command([['playId', T], ['scriptId', T], ['owner', T]], (a) => {
        const key = recoveryKey(text(a.playId), text(a.scriptId), text(a.owner));
        if (session.getItem(key) !== null && !owned.has(key) && !claimed.has(key)) throw 'The recovery file belongs to another session.';
        session.removeItem(key);
        claimed.delete(key);
        return null;
      }),
      recovery_release: command([['playId', T], ['scriptId', T], ['owner', T]], (a) => {
        const key = recoveryKey(text(a.playId), text(a.scriptId), text(a.owner));
        owned.delete(key);
        claimed.delete(key);
        return null;
      }),
      recovery_list: command([['playId', T], ['scriptId', O]], (a) => {
        const prefix = `${K.RECOVERY_PREFIX}${text(a.playId)}/`;
        const out: { scriptId: string; owner: string; content: string }[] = [];
        for (const key of storageKeys(session)) {
          if (!key.startsWith(prefix) || owned.has(key)) continue;
          const [scriptId, ...rest] = key.slice(prefix.length).split('/');
          if (!scriptId || (a.scriptId !== null && scriptId !== a.scriptId)) continue;
          claimed.add(key);
          out.push({ scriptId, owner: rest.length ? rest.join('/') : 'legacy', content: session.getItem(key) ?? '' });
        }
        return out;
      }),
    },
    hooks: {
      mockVersionsWith: (t: string) =>
        [...rings.values()].flat().filter((e) => e.content.includes(t)).map((e) => e.name),
      mockRecoveryWith: (t: string) =>
        storageKeys(session).filter((k) => k.startsWith(K.RECOVERY_PREFIX) && (session.getItem(k) ?? '').includes(t)),
      mockKeptAtQuit: () =>
        Object.fromEntries(storageKeys(session).filter((k) => k.startsWith(K.KEPT_AT_QUIT_PREFIX)).map((k) => [k.slice(K.KEPT_AT_QUIT_PREFIX.length), session.getItem(k)])),
    },
  };
}
