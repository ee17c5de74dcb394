// The workspace's screens on the development host, as the page boots them, on a page of their
// own until the shell's panes take the real workspace record. Served by the development server only.
import { startPage } from '../../src/app/boot/start';
import { QuitGate } from '../../src/app/QuitGate';
import { useServices } from '../../src/app/services';
import { WorkspaceScreens } from '../../src/app/workspace';
import '../../src/ui/styles/kit.css';

function Root() {
  const { system } = useServices();
  return (
    <main data-testid="app-root" data-keys={system.keyStyle()} data-file-manager={system.systemWords().fileManager}>
      <WorkspaceScreens />
      <QuitGate />
    </main>
  );
}

await startPage(Root);
