// Files the system opened with the program, read from wherever they are.
import { devHash } from '../hash';
import { assertDocumentText } from '../../read-limit';
import type { DevState } from '../state';
import { command, T, text, type Domain } from '../table';
import { decode64, toBase64, utf8 } from './bytes';

export function openedCommands(s: DevState): Domain {
  const { disk, records } = s;
  return {
    commands: {
      opens_take: command([], () => records.openedQueue.splice(0)),
      opened_facts: command([['path', T]], (a) => {
        const path = text(a.path);
        const dirs = s.playDirs(path);
        return {
          path,
          exists: disk.existsAbs(path),
          isDir: disk.isDirAbs(path),
          playDirs: dirs,
          folder: dirs[0] ? s.grant(dirs[0].dir) : null,
        };
      }),
      opened_read: command([['path', T]], (a) => {
        const bytes = disk.outsideBytes.get(text(a.path));
        if (!bytes) return s.read(disk.keyOfAbs(text(a.path)), text(a.path));
        let content: string;
        try {
          content = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
        } catch {
          throw 'file is not valid UTF-8';
        }
        assertDocumentText(content);
        return { content, hash: devHash(content) };
      }),
      opened_read_binary: command([['path', T]], (a) => {
        const path = text(a.path);
        const bytes = disk.outsideBytes.get(path);
        if (bytes) return toBase64(bytes);
        return toBase64(utf8(s.read(disk.keyOfAbs(path), path).content));
      }),
      opened_read_package: command([['path', T]], (a) => {
        const path = text(a.path).replace(/\/+$/, '');
        if (!disk.isDirAbs(path)) return null;
        const files: { path: string; base64: string }[] = [];
        for (const f of disk.filesAbs()) {
          if (!f.startsWith(path + '/')) continue;
          const bytes = disk.outsideBytes.get(f) ?? utf8(disk.getText(disk.keyOfAbs(f)) ?? '');
          files.push({ path: f.slice(path.length + 1), base64: toBase64(bytes) });
        }
        return files.sort((x, y) => (x.path < y.path ? -1 : 1));
      }),
    },
    hooks: {
      mockOpenFiles: (paths: string[]) => {
        records.openedQueue.push(...paths);
        s.emit('app://opened', null);
      },
      mockOutsideFile: (path: string, base64: string) => {
        disk.outsideBytes.set(path, decode64(base64));
      },
    },
  };
}
