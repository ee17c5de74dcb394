// The script's tools on the harness's session and the development host, with an exporter that
// keeps what it was handed: for the tools' tests and for timing the export road as the dialog takes it.
import { builtinFormats } from '../../../format';
import { exportName } from '../../../pdf/job';
import { MemoryStorage } from '../../../storage/dev-host/memory-storage';
import type { TelemetryEvent } from '../../../storage/records';
import { readPlayFile, type Loaded, type PlayFile } from '../../../workspace/play-file';
import type { ExportArgs, ExportRenderers } from '../../export-engine/handoff';
import type { ScriptSessionDeps } from '../script-session';
import { ScriptTools } from '../script-tools';
import { A, harness } from './script-harness';

export const PLAY_FILE = 'The Weight of Water/The Weight of Water.vorlandine';

/** The open script's tools over the harness's session; the renderers are stand-ins unless given. */
export async function toolsHarness(extra: Partial<ScriptSessionDeps> = {}, script?: string, given?: ExportRenderers) {
  let held: Loaded<PlayFile> | null = null;
  let vault: Parameters<typeof readPlayFile>[0] | null = null;
  const take = async () => {
    const read = await readPlayFile(vault!, PLAY_FILE);
    if (read.status === 'valid') held = { data: read.data, hash: read.hash };
  };
  const cell = {
    held: () => held,
    path: () => PLAY_FILE,
    hold: (l: Loaded<PlayFile>) => void (held = l),
    reread: take,
    markReadOnly: () => undefined,
  };
  const h = await harness({ open: false, extra: { playFile: cell, ...extra } });
  vault = h.client.vault;
  if (script !== undefined) h.hooks.mockQuietWrite!(A.path, script);
  await take();
  await h.session.openScript(A);
  h.said.length = 0;
  const saved: [string, number, string | undefined][] = [];
  const printed: string[] = [];
  /** Every file handed over, saved or printed, whole. */
  const files: Uint8Array[] = [];
  const events: TelemetryEvent[] = [];
  const rendered: ExportArgs[] = [];
  const standIn: ExportRenderers = {
    sides: (doc) => ({ ...doc, content: doc.content.slice(0, 2) }),
    anonymousFrontMatter: (fm, title) => ({ title: fm.title || title }),
    anonymousMeta: (meta, title) => ({ ...meta, author: '', title: meta.title || title }),
    identityOf: (fm) => [...(fm.authors ?? [])].map((a) => a.toLowerCase()),
    fileName: exportName,
    pdf: async (args) => (rendered.push(args), new Uint8Array([1])),
    wordProcessor: async (_type, args) => (rendered.push(args), new Uint8Array([2])),
  };
  const local = new MemoryStorage();
  // One format object, as the registry hands out.
  const spec = builtinFormats()[0]!;
  const t = new ScriptTools({
    session: h.session,
    cards: h.session.cards,
    vault: h.client.vault,
    playFile: cell,
    generation: () => h.world.generation,
    readOnly: () => false,
    format: () => spec,
    formatId: () => 'dg-modern',
    showFormat: () => undefined,
    say: (m) => h.said.push(m),
    notice: (m) => h.notices.push(m),
    timers: h.clock,
    storage: () => local,
    renderers: async () => given ?? standIn,
    exporter: {
      saveFile: async (name, bytes, type) => (saved.push([name, bytes[0]!, type]), files.push(bytes), `/home/w/${name}`),
      print: async (name, bytes) => void (printed.push(name), files.push(bytes)),
    },
    record: (e) => void events.push(e),
    changed: () => undefined,
  });
  return { ...h, t, spec, cell, saved, printed, files, events, rendered, local, held: () => held! };
}
